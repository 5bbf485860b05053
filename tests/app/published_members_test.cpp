// Every member the product publishes, looked up as form data finds it: the class by its name in
// the type registry, then each property and event by its name in the class's published table.
// One row per class that publishes anything (the vector view, which this program does not link,
// has its row with the vector view's tests); a registration missing anywhere fails its row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmap/controls/bitmap32_list.h"
#include "bitmap/controls/img_view32.h"
#include "imaging/io/image_io.h"
#include "imaging/proc/image_proc.h"
#include "imaging/view/image_view.h"
#include "imaging/view/thumbnail_grid.h"
#include "imaging/view/thumbnail_grid_io.h"
#include "placement/form_placement.h"
#include "placement/form_storage.h"
#include "placement/window_hook.h"
#include "skin/controls/register_controls.h"
#include "skin/engine/skin_manager.h"
#include "skin/forms/skin_provider.h"
#include "tests/support/published_members.h"
#include "vcl/classes/typeinfo.h"

namespace {

// Each row pairs a class with its whole member list as one blank-separated string, handed unsplit
// to published_members::Unpublished. Adding a member to a class means appending its name, with a
// blank before it, to that class's string. Adding a class means adding a row; a class left out
// here is never checked at all.
struct TPublishedRow {
  // The name looked up with vcl::GetClass and in the class's published table, so it is the
  // registered class name such as "TsSkinManager", not the namespace-qualified C++ type
  // skin::TsSkinManager that the registration call below uses.
  const char* className;
  // The members, separated by blanks.
  const char* members;
};

// The published members of each class, as the product's description lists them.
const TPublishedRow kPublishedRows[] = {
    // ---- the image library ----
    {"TIEView", "BorderStyle OnMouseEnter OnMouseLeave Background Ctl3D ParentCtl3D OnEnter OnExit"},
    {"TImageView",
     "LegacyBitmap Cursor OnImageChange OnViewChange OnViewChanging Center ZoomFilter DelayZoomFilter "
     "BackgroundStyle OnPaint OnMouseInResizingGrip OnZoomIn OnZoomOut DrawVersion OnDrawBackBuffer OnLayerNotify "
     "OnSpecialKey OnDrawPolygon OnDShowNewFrame OnDShowEvent FlatScrollBars OnDrawBackground OnDrawCanvas "
     "OnDrawLayerBox OnDrawLayerGrip WallPaper WallPaperStyle EnableInteractionHints ScrollBars DoubleBuffer AutoFit "
     "AutoStretch AutoShrink SelectionBase OnSelectionChanging OnSelectionChange OnBeforeSelectionChange "
     "OnMouseInSel SelectionOptions MouseInteract EnableAlphaChannel OnSaveUndo OnVirtualKey ImageVersion "
     "OnProgress OnFinishWork OnTransitionStop OnTransitionStep OnTransitionPaint Anchors Align DragCursor "
     "DragMode Enabled ParentShowHint PopupMenu ShowHint Visible TabOrder TabStop OnClick OnDblClick OnDragDrop "
     "OnDragOver OnEndDrag OnMouseDown OnMouseMove OnMouseUp OnMouseWheel OnMouseWheelDown OnMouseWheelUp "
     "OnStartDrag OnKeyDown OnKeyPress OnKeyUp"},
    {"TImageMView",
     "ThumbWidth ThumbHeight HorizBorder VertBorder GridWidth VisibleSelection SelectionWidth SelectionColor "
     "RemoveCorrupted DrawImageBackground EnableAlphaChannel BackgroundStyle ThumbnailsBackgroundStyle UpperGap "
     "BottomGap Style SelectionStyle EnableMultiSelect ThumbnailsBorderWidth ThumbnailsBorderColor "
     "ThumbnailsInternalBorder ThumbnailsInternalBorderColor WallPaperStyle WallPaper Background ImageCacheSize "
     "MouseInteract KeyInteract DisplayMode ScrollBars FlatScrollBars OnProgress OnFinishWork ImageVersion "
     "StoreType ThreadPoolSize ThumbnailsBackground MultiSelectionOptions TransitionEffect TransitionDuration "
     "OnViewChange OnImageSelect OnImageDeselect OnImageIDRequest OnImageIDRequestEx OnBeforeImageDraw "
     "OnImageDraw OnBeforeImageDrawEx OnImageDraw2 OnDrawProgress OnAllDisplayed OnWrongImage OnIOProgress "
     "OnPlayFrame"},
    {"TImageMIO",
     "AttachedMView SimplifiedParamsDialogs MsgLanguage PreviewsParams PreviewFont AutoAdjustDPI FilteredAdjustDPI "
     "DialogsMeasureUnit OnDoPreviews OnProgress OnAcquireBitmap OnAfterAcquireBitmap OnFinishWork"},
    {"TImageIO",
     "AttachedImage AttachedTImage Background OnProgress MsgLanguage PreviewsParams StreamHeaders PreviewFont "
     "OnIOPreview DialogsMeasureUnit AutoAdjustDPI FilteredAdjustDPI OnFinishWork OnAcquireBitmap "
     "SimplifiedParamsDialogs OnDoPreviews NativePixelFormat"},
    {"TImageProc",
     "AttachedImage AutoUndo Background OnProgress MsgLanguage PreviewsParams PreviewFont AttachedTImage OnPreview "
     "UndoLimit OnFinishWork AutoConvertFormat OnSaveUndo"},

    // ---- the bitmap engine's controls ----
    {"TBitmap32",
     "DrawMode MasterAlpha OuterColor StretchFilter OnChange OnHandleChanged OnPixelCombine OnResize"},
    {"TImgView32",
     "Align Anchors AutoSize Bitmap Centered Color Constraints Cursor DragCursor ParentColor ParentShowHint "
     "PopupMenu Scale ScrollBars ShowHint SizeGrip TabOrder TabStop Visible OnBitmapResize OnCanResize OnClick "
     "OnChange OnDblClick OnDragDrop OnDragOver OnEndDrag OnGDIOverlay OnInitStages OnKeyDown OnKeyPress OnKeyUp "
     "OnMouseDown OnMouseEnter OnMouseLeave OnMouseMove OnMouseUp OnMouseWheel OnMouseWheelDown OnMouseWheelUp "
     "OnPaintStage OnResize OnScroll OnStartDrag"},
    {"TBitmap32Item", "Bitmap"},
    {"TBitmap32List", "Bitmaps"},
    {"TArrowBarAccess", "Color Backgnd ButtonSize HandleColor ShowArrows ShowHandleGrip Style"},

    // ---- the skin engine ----
    {"TsSkinManager",
     "ExtendedBorders SkinnedPopups AllowGlowing AnimEffects IsDefault Active CommonSections Saturation HueOffset "
     "InternalSkins MenuSupport SkinDirectory SkinName SkinInfo SkinningRules ThirdParty Version OnAfterChange "
     "OnBeforeChange OnGetMenuExtraLineData"},
    {"TsStoredSkin",
     "Name GeneralData Images Patterns MasterBitmap Shadow1Color Shadow1Offset Shadow1Blur Shadow1Transparency "
     "BorderColor Version Author Description"},
    {"TsSkinImage",
     "SectionName Image Name PropertyName Left Top Right Bottom ImageCount MaskType BorderWidth StretchMode ImgType "
     "WL WR WT WB"},
    {"TsSkinPattern", "SectionName Image Name PropertyName"},
    {"TsSkinGeneral",
     "SectionName ParentClass Color ReservedBoolean FontColor HotFontColor Transparency GlowCount GlowMargin "
     "GradientPercent GradientData ImagePercent ShowFocus FadingEnabled FadingIterations HotColor HotTransparency "
     "HotGradientPercent HotGradientData HotImagePercent Name GiveOwnFont HotGlowColor GlowColor HotGlowSize "
     "GlowSize"},
    {"TsAlphaImageList", "Items"},
    {"TsImgListItem", "ImageFormat PixelFormat"},
    {"TacAnimEffects", "Buttons DialogShow FormShow PageChange SkinChanging"},
    {"TacBtnEffects", "Events"},
    {"TacFormAnimation", "Active Time"},
    {"TacFormShow", "Active Time Mode"},
    {"TacPageChange", "Active Time"},
    {"TacDialogShow", "Active Time Mode"},
    {"TacSkinChanging", "Active Time Mode"},
    {"ThirdPartyList",
     "ThirdEdits ThirdButtons ThirdBitBtns ThirdCheckBoxes ThirdGroupBoxes ThirdListViews ThirdPanels ThirdGrids "
     "ThirdTreeViews ThirdComboBoxes ThirdWWEdits ThirdVirtualTrees ThirdGridEh ThirdPageControl ThirdTabControl "
     "ThirdToolBar ThirdStatusBar ThirdSpeedButton"},
    {"TsCommonData", "CustomColor CustomFont SkinManager SkinSection"},
    {"TsBoundLabel", "Active Caption Indent Font Layout MaxWidth UseSkinColor"},
    {"TacMenuSupport", "IcoLineSkin UseExtraLine ExtraLineWidth ExtraLineFont"},

    // ---- form skinning ----
    {"TsSkinProvider",
     "AddedTitle AllowExtBorders CaptionAlignment DrawNonClientArea SkinData GripMode MakeSkinMenu MenuLineSkin "
     "ResizeMode ScreenSnap SnapBuffer ShowAppIcon TitleButtons TitleIcon TitleSkin UseGlobalColor OnExtHitTest "
     "OnSkinItem"},
    {"TsTitleIcon", "Glyph Height Width"},
    {"TsTitleButton", "UseSkinData Name Glyph OnMouseUp OnMouseDown Enabled Hint Visible"},
    {"TacAddedTitle", "Text Font"},
    {"TsSkinableMenus", "Margin Alignment BevelWidth BorderWidth CaptionFont SkinBorderWidth Spacing OnDrawItem"},

    // ---- skinned controls ----
    {"TsEdit", "SkinData DisabledKind BoundLabel"},
    {"TsMaskEdit", "SkinData DisabledKind BoundLabel Align"},
    {"TsButton", "SkinData Down FocusMargin DisabledKind OnMouseEnter OnMouseLeave AnimatEvents ShowFocus WordWrap"},
    {"TsSpeedButton",
     "SkinData DisabledKind OnMouseEnter OnMouseLeave DisabledGlyphKind Grayed Blend TextOffset ImageIndex Images "
     "ShowCaption Alignment ButtonStyle DropdownMenu DrawOverBorder OnPaint TextAlignment AnimatEvents Reflected"},
    {"TsBitBtn",
     "SkinData Down FocusMargin DisabledKind OnMouseEnter OnMouseLeave DisabledGlyphKind Grayed Blend TextOffset "
     "ImageIndex Images ShowCaption ShowFocus Alignment DrawOverBorder OnPaint TextAlignment AnimatEvents Reflected "
     "WordWrap"},
    {"TsRadioButton",
     "SkinData DisabledKind GlyphUnChecked GlyphChecked TextIndent ShowFocus Margin AnimatEvents WordWrap ReadOnly "
     "AutoSize"},
    {"TsGroupBox", "CaptionLayout CaptionYOffset SkinData CaptionSkin"},
    {"TsRadioGroup", "OnChanging Items AnimatEvents ItemIndex Columns"},
    {"TsPanel", "SkinData OnPaint OnMouseLeave OnMouseEnter"},
    {"TsDragBar", "DraggedControl Alignment Align Color"},
    {"TsColorsPanel", "Colors ItemIndex ItemWidth ItemHeight ItemMargin ColCount RowCount OnChange"},
    {"TsCustomLabel", "OnMouseLeave OnMouseEnter SkinSection"},
    {"TsLabel",
     "Alignment AutoSize Caption Color FocusControl Layout ShowAccelChar Transparent WordWrap SkinSection "
     "OnMouseEnter OnMouseLeave UseSkinColor Font"},
    {"TsWebLabel", "Font HoverFont URL ShowMode Cursor"},
    {"TsScrollBox",
     "SkinData OnPaint OnBeforeScroll OnAfterScroll Canvas OnMouseLeave OnMouseEnter AutoMouseWheel BorderStyle "
     "Align Anchors AutoScroll Color Constraints Ctl3D DockSite Enabled Font PopupMenu ShowHint TabOrder TabStop "
     "Visible OnMouseWheel OnMouseWheelDown OnMouseWheelUp"},
    {"TsTrackBar", "ThumbLength AnimatEvents DisabledKind SkinData ShowFocus OnUserChange OnSkinPaint"},
    {"TsSplitter",
     "SkinData OnMouseLeave OnMouseEnter Glyph Width Color Enabled Hint ParentColor ParentShowHint ShowHint Visible "
     "OnClick OnDblClick OnMouseDown OnMouseMove OnMouseUp OnResize"},
    {"TsTabSkinData", "CustomColor CustomFont SkinSection"},
    {"TsTabSheet", "TabSkin ButtonSkin UseCloseBtn SkinData"},
    {"TsFrameAdapter", "SkinData"},
    {"TsCustomComboEdit",
     "ShowButton ClickKey DisabledKind GlyphMode DirectInput ReadOnly OnButtonClick EditMask Text AutoSelect "
     "HideSelection Font"},
    {"TsCustomComboBox", "Alignment BoundLabel DisabledKind DropDownCount SkinData ReadOnly Align Anchors"},
    {"TsComboBox",
     "Style Items ItemIndex ItemHeight Text Sorted AutoDropDown CharCase MaxLength Color Font OnChange OnSelect "
     "OnDropDown OnCloseUp OnDrawItem OnMeasureItem"},
    {"TsSpinEdit", "EditorEnabled Increment MaxValue MinValue Value OnUpClick OnDownClick"},
    {"TsSpinButton", "UpGlyph DownGlyph Ctl3D Enabled TabStop TabOrder OnUpClick OnDownClick"},
    {"TsCurrencyEdit",
     "Alignment AutoSelect AutoSize BeepOnError CheckOnExit DecimalPlaces DisplayFormat MaxValue MinValue Value "
     "Text ReadOnly MaxLength CharCase Font Enabled Visible Hint HelpContext PopupMenu TabOrder TabStop ImeMode "
     "ImeName OEMConvert HideSelection Anchors BiDiMode Constraints"},
    {"TsOpenDialog", "ZipShowing"},
    {"TsColorDialog", "MainColors StandardDlg Options"},

    // ---- placement ----
    {"TFormWindowHook", "Active WinControl BeforeMessage AfterMessage"},
    {"TFormPlacement",
     "Active IniFileName IniSection UseRegistry RegistryRoot Options Version PreventResize MinMaxInfo "
     "OnSavePlacement OnRestorePlacement"},
    {"TWinMinMaxInfo",
     "MaxPosLeft MaxPosTop MaxSizeHeight MaxSizeWidth MaxTrackHeight MaxTrackWidth MinTrackHeight MinTrackWidth"},
    {"TFormStorage", "StoredProps StoredValues"},
    {"TStoredValue", "Name Value KeyString OnSave OnRestore"},
};

}  // namespace

// Every row is checked with EXPECT rather than ASSERT, so one run reports each class that is
// unregistered or short of members instead of stopping at the first. The two registration steps
// must come before the loop; a lookup made earlier would miss any class that only they make known.
TEST(PublishedMembers, FormDataFindsEveryMemberOfEveryClass) {
  // The program's start-up makes the skinned controls known by name, as the form data needs;
  // the image library's components are known once their code is linked in.
  skin::RegisterSkinnedControls();
  // Only these twelve types are registered here by name. The rows also list classes this call does
  // not name, such as TBitmap32, TsStoredSkin or TacAnimEffects; their rows pass only if the
  // registry already holds them by other means, and a newly added row whose class nothing
  // registers fails its lookup until its type is added here or made known at start-up.
  vcl::RegisterClasses<imaging::TImageView, imaging::TImageMView, imaging::TImageMIO, imaging::TImageIO,
                       imaging::TImageProc, bitmap::TImgView32, bitmap::TBitmap32List, skin::TsSkinManager,
                       skin::TsSkinProvider, placement::TFormPlacement, placement::TFormStorage,
                       placement::TFormWindowHook>();
  // Rows are visited in table order, and each row's two checks are independent, so an unregistered
  // class still gets its member check and may report both failures.
  for (const TPublishedRow& row : kPublishedRows) {
    // A null class here fails this row only; the loop goes on, and the member check below still
    // runs for the same name.
    EXPECT_NE(vcl::GetClass(row.className), nullptr) << row.className << " is not in the registry";
    // The result holds the names from the row's string that the lookup through the class's
    // published table could not find; an empty result means every listed property and event is
    // published. Extra published members that the row does not list are not reported by this
    // check.
    const std::vector<std::string> missing = published_members::Unpublished(row.className, row.members);
    // The failure message names the class and then the missing members as formatted by
    // published_members::Listed, so one failure line shows every member that has to be registered
    // for that class.
    EXPECT_TRUE(missing.empty()) << row.className << " does not publish:" << published_members::Listed(missing);
  }
}
