// TForm1: the compositor's main window, created from its form data. Three image slots (base,
// overlay, mask) with their option palettes; the overlay is merged over the base through one
// bitmap layer with a blend-mode combiner, the mask's intensity as its alpha and the opacity
// as its master alpha; the flattened result is shown in the image view and can be saved,
// copied, or transferred back into the base.
//
// The working image controls (TileImgBuffer, TileImg, MergeImg, FlattenImg) sit behind the
// scroll box: the tile image has the base's size, over which a tiled overlay is laid out, and
// the merge and flatten images hold the merged picture and the result. Every command that
// changes an image or a setting ends with the refresh sequence.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bitmap/controls/bitmap32_list.h"
#include "bitmap/controls/image32.h"
#include "app/layer_palette_fit.h"
#include "app/palette_button.h"
#include "app/palette_placement.h"
#include "app/tool_bar_wrap.h"
#include "bitmap/controls/img_view32.h"
#include "imaging/view/image_view.h"
#include "placement/form_storage.h"
#include "skin/controls/bevel.h"
#include "skin/controls/button.h"
#include "skin/controls/combo_box.h"
#include "skin/controls/group_box.h"
#include "skin/controls/labels.h"
#include "skin/controls/panel.h"
#include "skin/controls/radio_group.h"
#include "skin/controls/scroll_box.h"
#include "skin/controls/skinned_dialogs.h"
#include "skin/controls/spin_edit.h"
#include "skin/controls/track_bar.h"
#include "skin/engine/skin_manager.h"
#include "skin/forms/skin_provider.h"
#include "vcl/controls/forms.h"
#include "vcl/stdctrls/extctrls.h"

namespace vcl {
class TPicture;
}

namespace app {

class TPictureHold;

class TForm1 : public vcl::TForm {
  VCL_CLASS(TForm1, vcl::TForm)
  explicit TForm1(vcl::TComponent* owner);
  ~TForm1() override;

  // Left column: the slots.
  skin::TsPanel* LoadPanel = nullptr;
  skin::TsPanel* sPanel1 = nullptr;
  skin::TsLabel* LayerLabel = nullptr;
  skin::TsGroupBox* BaseGroup = nullptr;
  vcl::TShape* BaseBorder = nullptr;
  bitmap::TImage32* BaseImg = nullptr;
  skin::TsButton* BaseBtn = nullptr;
  skin::TsButton* BaseEditBtn = nullptr;
  skin::TsGroupBox* OverlayGroup = nullptr;
  vcl::TShape* OverlayBorder = nullptr;
  bitmap::TImage32* OverlayImg = nullptr;
  skin::TsButton* OverlayBtn = nullptr;
  skin::TsButton* OverlayEditBtn = nullptr;
  skin::TsGroupBox* MaskGroup = nullptr;
  vcl::TShape* MaskBorder = nullptr;
  bitmap::TImage32* MaskImg = nullptr;
  skin::TsButton* MaskBtn = nullptr;
  skin::TsButton* MaskEditBtn = nullptr;

  // Work area: the toolbar, the working image controls and the result view.
  skin::TsPanel* BackPanel = nullptr;
  bitmap::TImage32* TileImgBuffer = nullptr;
  bitmap::TImage32* TileImg = nullptr;
  bitmap::TImage32* MergeImg = nullptr;
  skin::TsPanel* BottomPanel = nullptr;
  skin::TsBevel* Bevel1 = nullptr;
  skin::TsButton* NewBaseBtn = nullptr;
  skin::TsButton* TransferBtn = nullptr;
  skin::TsButton* CopyBtn = nullptr;
  skin::TsButton* SaveBtn = nullptr;
  skin::TsButton* AboutBtn = nullptr;
  skin::TsLabel* ZoomLabel = nullptr;
  skin::TsButton* Zoom100Btn = nullptr;
  skin::TsButton* ZoomFitBtn = nullptr;
  skin::TsButton* FlattenBtn = nullptr;
  skin::TsButton* UpdateImgBtn = nullptr;
  skin::TsScrollBox* ScrollBox = nullptr;
  bitmap::TImgView32* FlattenImg = nullptr;
  imaging::TImageView* ImageView1 = nullptr;
  skin::TsPanel* PanelAbout = nullptr;

  // The palettes.
  skin::TsPanel* BaseEditPanel = nullptr;
  skin::TsPanel* BasePalette2 = nullptr;
  skin::TsLabel* BasePalLabel = nullptr;
  TPaletteButton* BaseCloseBtn = nullptr;
  TPaletteButton* BaseRotBtn = nullptr;
  TPaletteButton* BaseFHBtn = nullptr;
  TPaletteButton* BaseFVBtn = nullptr;
  TPaletteButton* BaseGryBtn = nullptr;
  TPaletteButton* BaseInvBtn = nullptr;
  skin::TsPanel* OverlayEditPanel = nullptr;
  skin::TsPanel* OverlayPalette2 = nullptr;
  skin::TsLabel* OverlayPalLabel = nullptr;
  TPaletteButton* OverlayCloseBtn = nullptr;
  skin::TsLabel* BlendLabel = nullptr;
  skin::TsComboBox* BlendComboBox = nullptr;
  skin::TsLabel* OpacityLabel = nullptr;
  skin::TsLabel* OpacityPercentage = nullptr;
  skin::TsTrackBar* OpacityBar = nullptr;
  TPaletteButton* OverlayRotBtn = nullptr;
  TPaletteButton* OverlayFHBtn = nullptr;
  TPaletteButton* OverlayFVBtn = nullptr;
  TPaletteButton* OverlayGryBtn = nullptr;
  TPaletteButton* OverlayInvBtn = nullptr;
  skin::TsRadioGroup* OverlayImageMode = nullptr;
  skin::TsPanel* MaskEditPanel = nullptr;
  skin::TsPanel* MaskPalette2 = nullptr;
  skin::TsLabel* MaskPalLabel = nullptr;
  TPaletteButton* MaskCloseBtn = nullptr;
  skin::TsLabel* MaskGradLabel = nullptr;
  skin::TsComboBox* MaskGradCombo = nullptr;
  TPaletteButton* MaskRotBtn = nullptr;
  TPaletteButton* MaskFHBtn = nullptr;
  TPaletteButton* MaskFVBtn = nullptr;
  TPaletteButton* MaskGryBtn = nullptr;
  TPaletteButton* MaskInvBtn = nullptr;

  // The new-image panel.
  skin::TsPanel* NewImgPanel = nullptr;
  skin::TsPanel* NewImgTop2 = nullptr;
  skin::TsLabel* NewImgLabel = nullptr;
  skin::TsLabel* NewSizeLabel = nullptr;
  skin::TsSpinEdit* NewWidthSpin = nullptr;
  skin::TsSpinEdit* NewHeightSpin = nullptr;
  skin::TsLabel* NewRetainLabel = nullptr;
  skin::TsPanel* NewColourPanel = nullptr;
  skin::TsButton* NewCancelBtn = nullptr;
  skin::TsButton* NewOKBtn = nullptr;

  // The about panel.
  vcl::TImage* AboutImage = nullptr;
  skin::TsLabel* AboutTitle = nullptr;
  skin::TsLabel* AboutVersion = nullptr;
  skin::TsLabel* AboutOverview = nullptr;
  skin::TsWebLabel* sWebLabel1 = nullptr;
  skin::TsLabel* AboutCredits = nullptr;
  skin::TsButton* AboutCloseBtn = nullptr;

  // Non-visual components.
  skin::TsOpenDialog* OpenDialogBase = nullptr;
  skin::TsOpenDialog* OpenDialogOverlay = nullptr;
  skin::TsOpenDialog* OpenDialogMask = nullptr;
  skin::TsSaveDialog* SaveDialog = nullptr;
  skin::TsColorDialog* ColorDialogNew = nullptr;
  bitmap::TBitmap32List* GradientList = nullptr;
  placement::TFormStorage* FormStorage = nullptr;
  skin::TsSkinManager* sSkinManager1 = nullptr;
  skin::TsSkinProvider* sSkinProvider1 = nullptr;

  // Window management.
  void FormCreate(vcl::TObject* Sender);
  void FormResize(vcl::TObject* Sender);
  void BaseEditBtnClick(vcl::TObject* Sender);
  void OverlayEditBtnClick(vcl::TObject* Sender);
  void MaskEditBtnClick(vcl::TObject* Sender);
  void BaseCloseBtnClick(vcl::TObject* Sender);
  void OverlayCloseBtnClick(vcl::TObject* Sender);
  void MaskCloseBtnClick(vcl::TObject* Sender);
  void MergeImgClick(vcl::TObject* Sender);
  void ScrollBoxClick(vcl::TObject* Sender);
  void BasePaletteMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void OverlayPaletteMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X,
                               int Y);
  void MaskPaletteMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void AboutBtnClick(vcl::TObject* Sender);
  void AboutCloseBtnClick(vcl::TObject* Sender);

  // Loading and compositing.
  void BaseBtnClick(vcl::TObject* Sender);
  void OverlayBtnClick(vcl::TObject* Sender);
  void MaskBtnClick(vcl::TObject* Sender);
  void UpdateImgBtnClick(vcl::TObject* Sender);
  void FlattenBtnClick(vcl::TObject* Sender);
  void TransferBtnClick(vcl::TObject* Sender);
  void OpacityBarChange(vcl::TObject* Sender);
  void BlendComboBoxChange(vcl::TObject* Sender);
  void OverlayImageModeClick(vcl::TObject* Sender);
  void MaskGradComboChange(vcl::TObject* Sender);

  // The commands behind the "Load" buttons once the file is chosen, by its name as chosen (in
  // any script) or in the code page. A file the picture loader rejects raises its error and
  // leaves every slot as it was.
  void LoadBase(const std::u16string& file);
  void LoadOverlay(const std::u16string& file);
  void LoadMask(const std::u16string& file);
  void LoadBase(const std::string& file);
  void LoadOverlay(const std::string& file);
  void LoadMask(const std::string& file);

  // Slot edits.
  void BaseRotBtnClick(vcl::TObject* Sender);
  void BaseFHBtnClick(vcl::TObject* Sender);
  void BaseFVBtnClick(vcl::TObject* Sender);
  void BaseGryBtnClick(vcl::TObject* Sender);
  void BaseInvBtnClick(vcl::TObject* Sender);
  void OverlayRotBtnClick(vcl::TObject* Sender);
  void OverlayFHBtnClick(vcl::TObject* Sender);
  void OverlayFVBtnClick(vcl::TObject* Sender);
  void OverlayGryBtnClick(vcl::TObject* Sender);
  void OverlayInvBtnClick(vcl::TObject* Sender);
  void MaskRotBtnClick(vcl::TObject* Sender);
  void MaskFHBtnClick(vcl::TObject* Sender);
  void MaskFVBtnClick(vcl::TObject* Sender);
  void MaskGryBtnClick(vcl::TObject* Sender);
  void MaskInvBtnClick(vcl::TObject* Sender);

  // The merged result, whole: a change of blend mode or opacity merges the rows the view shows
  // first, and every reader of the whole result asks for it here.
  bitmap::TBitmap32* WholeResult();

  // Output and view commands.
  void SaveBtnClick(vcl::TObject* Sender);
  void CopyBtnClick(vcl::TObject* Sender);
  void NewBaseBtnClick(vcl::TObject* Sender);
  void NewCancelBtnClick(vcl::TObject* Sender);
  void NewOKBtnClick(vcl::TObject* Sender);
  void NewColourPanelClick(vcl::TObject* Sender);
  void Zoom100BtnClick(vcl::TObject* Sender);
  void ZoomFitBtnClick(vcl::TObject* Sender);

 private:
  enum class TSlotEdit { Rotate, FlipHorizontal, FlipVertical, Grayscale, Invert };
  // Has the pictures an edit of the bitmap makes: a turn makes the turned picture, which the
  // slot takes as its own; an edit in place makes one only where the slot shares its pixels.
  void HoldEdit(TPictureHold& hold, const bitmap::TBitmap32* bitmap, TSlotEdit edit);

  // While the form data is read, setting a control's value must not run a command.
  bool Loading() const;
  // The merge image takes the base slot's pixels as one change, keeping its own settings.
  void MergeStartsAsBase();
  // The opacity bar's position: the overlay's master alpha.
  uint32_t Opacity();
  // How much of the result a merge makes at once: all of it, or the rows the view shows and
  // the rest when the whole result is read (a step of a choice the user makes by the view).
  enum class TMergeExtent { Whole, ViewRowsFirst };
  // The shared sequences that the commands end with.
  void RefreshSequence(bool focusView, TMergeExtent extent = TMergeExtent::Whole);
  void OpacitySequence();
  void OverlayModeSequence(bool baseVariant);
  void ZoomDecision();
  // Copies the top-left picture of an image control's off-screen buffer (brought up to date
  // by the caller's repaint) into dest.
  void CopyBuffer(bitmap::TImage32* source, int32_t pictureWidth, int32_t pictureHeight, bitmap::TBitmap32* dest);
  // The merge's mask (a mask stretched to the overlay's size; none for an opaque mask of that
  // size) and the flatten's picture are working bitmaps of the base's size. They are kept
  // between commands, reset to a new bitmap's settings: allocating a platform bitmap of a large
  // picture on every command would cost more than the whole merge.
  bitmap::TBitmap32& Scratch(std::unique_ptr<bitmap::TBitmap32>& kept);
  std::unique_ptr<bitmap::TBitmap32> maskScratch_;
  std::unique_ptr<bitmap::TBitmap32> flattenScratch_;
  // What the merge layer's bitmap was copied from, and the change stamps of both right after
  // the merge made it ready: while neither has changed since, the merge keeps the copy's pixels
  // instead of copying the whole overlay again. The mask whose intensity the copy's alpha holds,
  // with its stamps then: while it is unchanged too, the mask is not laid over the copy again.
  struct TLayerCopy {
    const bitmap::TBitmap32* source = nullptr;
    uint64_t sourceStamp = 0;
    // Whether the copy holds the laid-out tiles instead (tileLayout_ says from what).
    bool tiles = false;
    uint64_t copyStamp = 0;
    bool masked = false;
    // The mask is laid on by the merge, not on the copy, which shares the overlay's pixels.
    bool maskInMerge = false;
    const bitmap::TBitmap32* mask = nullptr;
    uint64_t maskStamp = 0;
    uint64_t maskPixelStamp = 0;
  };
  TLayerCopy layerCopy_;
  // Gives the merge layer the source's pixels and settings, copying the pixels only when the
  // layer's copy of them is not current. Returns whether the copy's pixels were kept.
  bool SetLayerSource(bitmap::TBitmapLayer* layer, bitmap::TBitmap32* source);
  // Whether the merge layer's copy holds the alpha of this mask as it is now.
  bool MaskOnCopyCurrent(const bitmap::TBitmap32* maskSource) const;
  // The mask's intensity, stretched over the merge layer's copy, becomes the copy's alpha.
  void ApplyMaskToCopy(bitmap::TBitmap32* overlay, bitmap::TBitmap32* maskSource);
  // Whether a mask of another size than the merge layer's copy is laid over it band by band.
  bool MaskFitsBands(const bitmap::TBitmap32* maskSource, const bitmap::TBitmap32* overlay) const;
  void ApplyMaskInBands(bitmap::TBitmap32* overlay, bitmap::TBitmap32* maskSource);
  std::vector<std::unique_ptr<bitmap::TBitmap32>> maskBands_;
  // The mask when it can be laid on while a copy of width x height is made from source: an
  // opaque mask of that size over a source of that size; nil otherwise.
  bitmap::TBitmap32* MaskToCopyWith(bitmap::TBitmap32* source, int32_t width, int32_t height);
  // Records that the merge layer's copy holds the alpha of this mask as it is now, or, where
  // `inMerge`, that the merge lays it on.
  void NoteMaskOnCopy(const bitmap::TBitmap32* maskSource, bool inMerge = false);
  // Lays the mask the merge would lay on onto the merge layer's copy instead, for a merge the
  // merge image paints.
  void LayMaskOnCopy();
  // FlattenImg's bitmap := the merge image's picture (its bitmap with the overlay's layer), as
  // the merge image's buffer would hold it.
  void MergeIntoResult(TMergeExtent extent = TMergeExtent::Whole);
  // What a merge of part of the result read, by bitmap and pixel stamp, and what it drew with:
  // the rows left are merged from these only while they are all as they were.
  struct TMergeSources {
    const bitmap::TBitmap32 *result = nullptr, *under = nullptr, *overlay = nullptr, *alpha = nullptr;
    uint64_t resultPixels = 0, underPixels = 0, overlayPixels = 0, alphaPixels = 0;
    uint32_t masterAlpha = 0;
    bitmap::TDrawMode drawMode = bitmap::dmOpaque;
    int blendMode = -1;
    bool operator==(const TMergeSources&) const = default;
  };
  TMergeSources CurrentMergeSources();
  // Where the view stands: another origin, zoom or size may show rows not merged.
  struct TViewGeometry {
    int32_t viewX = 0, viewY = 0;
    double zoom = 0;
    int32_t width = 0, height = 0;
    bool operator==(const TViewGeometry&) const = default;
  };
  TViewGeometry CurrentViewGeometry();
  // The merge made for the rows the view showed, and the rows still to merge (ascending).
  struct TPendingMerge {
    bool active = false;
    TMergeSources sources;
    TViewGeometry view;
    std::vector<int32_t> rowsLeft;
  };
  TPendingMerge pendingMerge_;
  // The result's rows the view reads to show a picture of this size as it stands (ascending);
  // none where it would read others too.
  std::vector<int32_t> ViewRows(int32_t width, int32_t height);
  // Merges only the rows the view shows, noting the others in pendingMerge_; false (nothing
  // merged) where the whole merge is made instead.
  bool MergeViewRowsFirst(bitmap::TBitmap32* result, bitmap::TBitmap32* merged, bitmap::TBitmap32* overlay,
                          const bitmap::TBitmap32* alphaFrom);
  void NotePendingMerge();
  // Merges the rows a merge left for later, if any: the result is then the whole merge.
  void MakeResultWhole();
  // Makes the result whole before the view shows rows it lacks.
  void WatchViewForMissingRows();
  vcl::TWindowProcLink viewRowsLink_;
  // The merge layer's bitmap when the layer is the only one, shown, and lies 1:1 over the
  // whole of an opaque merge bitmap; nil otherwise.
  bitmap::TBitmap32* WholeOverlay();
  // Whether the merge image has no layer that draws anything over its bitmap.
  bool NothingOverBase();
  // The show: the view is given the result's own pixels (no copy of them), or, for an empty
  // result, a picture of its own. Run after every step that may have moved the result's pixels,
  // before the view next paints.
  void ShowResult();
  // The result's pixels as the view's picture: the view reads them where the result holds them.
  std::unique_ptr<imaging::TIEBitmap> shownResult_;
  // The tiled merge's overlay is the overlay laid out 1:1 from the top-left over the tile
  // image's size (the base's), as the tile image paints a tiled bitmap. It is laid out straight
  // into the merge layer's copy, which serves either mode: switching between them makes and
  // frees no picture, and untiling keeps nothing. (The tile image, which lies behind the view,
  // is never painted, and TileImgBuffer holds nothing.) It is laid out only when what it is made
  // from changed: an opacity step or a blend change keeps it, and the mask on it. Returns whether
  // the copy was kept.
  bool LayOutTiles(bitmap::TBitmap32* copy);
  // Forgets the layout: the next tiled merge lays the overlay out again.
  void DropTileLayout();
  // What the laid-out overlay was made from.
  struct TTileLayout {
    const bitmap::TBitmap32* overlay = nullptr;
    uint64_t overlayPixels = 0;
    bitmap::TDrawMode drawMode = bitmap::dmOpaque;
    uint32_t alpha = 0;  // the overlay's master alpha where its draw mode blends
    bitmap::TColor32 background = 0;
    int32_t width = 0, height = 0;
    bool operator==(const TTileLayout&) const = default;
  };
  TTileLayout tileLayout_;
  // The opacity, which the laid-out overlay takes as its master alpha.
  uint32_t tileOpacity_ = 255;
  // A choice in a list or group that runs a command shows before the command does: a command
  // refused gives the list back what it showed (the preset in effect, -1 for none), and the
  // handler does not run again for it meanwhile.
  int maskPresetShown_ = -1;
  bool restoringChoice_ = false;
  // Gives a choice control back the item in effect, without its command running again.
  void RestoreChoice(const std::function<void()>& restore);
  // The working image controls paint their buffers only where they show (see there).
  std::vector<vcl::TWindowProcLink> workingPaintLinks_;
  // Home and End in a list whose box has an edit choose its first and its last item, as in a
  // list without one (the edit would take them for its caret).
  std::vector<vcl::TWindowProcLink> listEndKeyLinks_;
  vcl::TWindowProcLink ChooseEndsByKeys(skin::TsComboBox* list);
  // Sizes the flatten image and the tile image to a new base, and has their pictures for it.
  void SizeWorkingImages();
  void HoldWorkingImages(TPictureHold& hold, int32_t width, int32_t height);
  // The sizes the refresh makes its pictures for: the slots' and the overlay mode's, as a
  // command will leave them.
  struct TRefreshSizes {
    int32_t baseWidth = 0, baseHeight = 0, overlayWidth = 0, overlayHeight = 0, maskWidth = 0, maskHeight = 0;
    bool maskOpaque = true, tiled = false;
  };
  TRefreshSizes RefreshSizes() const;
  // Adds the pictures the refresh sizes for slots of these sizes (see picture_memory.h).
  void HoldRefresh(TPictureHold& hold, const TRefreshSizes& after);
  // Has every picture of a command that ends with the refresh, before it changes anything: the
  // slots' own pictures (`slots` adds them), then the refresh's for the sizes it leaves.
  std::unique_ptr<TPictureHold> HoldRefresh(const TRefreshSizes& after,
                                            const std::function<void(TPictureHold&)>& slots = {});
  // Reads the file chosen for a slot, and has every picture a load of it makes (`pictures` adds
  // those of a picture of the size given) before any slot changes: first the limits are asked
  // for the size the file's header declares, then the pictures are had for the size read.
  using TLoadPictures = std::function<void(TPictureHold&, int32_t width, int32_t height)>;
  std::unique_ptr<TPictureHold> ReadSlotFile(const std::u16string& file, vcl::TPicture& picture,
                                             const TLoadPictures& pictures);
  void FocusView();
  // Whether the keyboard is with the control or a window inside it (a radio group's buttons, a
  // combo box's edit, a palette's buttons). A command from a control worked by keys leaves the
  // keys there: handed to the view after each step, the next key would go where the user is
  // not looking.
  static bool HoldsKeys(vcl::TWinControl* control);
  // A command that disables or hides the control with the keys (the button pressed, the load
  // buttons under a panel) leaves them on no control in sight: they go on to `next`.
  void KeepKeysInSight(vcl::TWinControl* next);
  void SetResultButtons(bool enabled);
  void SetZoomButtons(bool enabled);
  void SetLoadButtons(bool enabled);
  void FitNewSizeLabel();
  int32_t NewImageSide(skin::TsSpinEdit* field, const std::string& name);
  void CopyResultToClipboard();
  void ClipboardEmptiedByAnother();
  // The last copy to the clipboard, watched for a while after it (see ClipboardEmptiedByAnother).
  struct TClipboardCopyWatch {
    uint64_t since = 0;        // when it was made (GetTickCount64)
    uint64_t resultStamp = 0;  // the result's change stamp then
    bool watching = false;
    bool copiedAgain = false;
  };
  TClipboardCopyWatch copyWatch_;
  // Whether the clipboard tells this form of its emptying.
  bool watchingClipboard_ = false;
  void CentrePanel(vcl::TControl* panel);
  // The panel shown, if any, clear of the open palettes, or those it covers disabled under it.
  void KeepPanelsClear();
  // What the window's size decides beyond the controls' alignment (see there).
  void FitLayoutToWindow();
  TLayerPaletteFit paletteFit_;
  TToolBarWrap commandBarWrap_;
  TPalettePlacement palettePlaces_;
  void DragPalette(vcl::TWinControl* palette, vcl::TShiftState shift);
  void ShowPalette(vcl::TWinControl* palette, vcl::TControl* editButton);
  void HidePalette(vcl::TWinControl* palette, vcl::TWinControl* editButton);
  // Runs an open dialog; the chosen file as chosen, or empty when it was cancelled.
  std::u16string ChooseFile(vcl::TOpenDialog* dialog);
  // In place: Source and Destination are the slot's own bitmap.
  static void ApplyEdit(bitmap::TBitmap32* bitmap, TSlotEdit edit);
  // Each ends with the refresh sequence, which leaves the keys on the palette when it has them.
  void EditBase(TSlotEdit edit);
  void EditOverlay(TSlotEdit edit);
  void EditMask(TSlotEdit edit);
};

}  // namespace app
