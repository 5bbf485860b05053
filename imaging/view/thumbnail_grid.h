// TImageMView: the thumbnail grid. A scrollable grid of cells, each showing one image of an
// ordered list with up to three lines of text, a current image (optionally many selected), and
// a loader that reads image files on worker threads and reduces them to thumbnails.
//
// Images live outside the records, in two virtual image lists: "ILIST" holds each image as
// stored (whole, or thumbnail-sized with ietThumb) and "ICACHE" the copy drawn at cell size.
// Both lists, the records' image handles and the loader's lists are guarded by the grid's lock.
//
// Loading. A record names its source (a file, a frame "name::N" of a multi-frame or video file,
// or an ID answered by an event). The painter asks for missing visible images; the load
// workers (TIEMLoadWorker, threads kept for the grid's life) run up to ThreadPoolSize jobs at a
// time, each reading its file with an I/O object of its own and making the thumbnail. A job is tied to its record, not to a
// position, so edits of the list while it runs never send its image to another record. The
// finished job is handed to the user-interface thread, which stores the image, fires the
// application's events and frees the job once it is done.
//
// A program's large picture given by SetImageEx is copied and stored by the grid's store worker
// (thumbnail_grid_store.h); every later call that needs it finds it there.
//
// This header holds the class; its aspects live in thumbnail_grid_*.cpp (layout and
// scrolling, painting, loading, storing a program's pictures, selection and interaction).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "imaging/base/defs.h"
#include "imaging/model/virtual_image_list.h"
#include "imaging/view/ie_view.h"
#include "imaging/view/transition_types.h"
#include "imaging/view/view_background.h"
#include "imaging/view/view_params.h"
#include "imaging/view/view_transitions.h"
#include "vcl/runtime/events.h"
#include "vcl/runtime/guarded_heap.h"
#include "vcl/runtime/threads.h"
#include "vcl/stdctrls/stdctrls.h"

namespace vcl {
class TBitmap;
class TCanvas;
class TFont;
class TPicture;
}  // namespace vcl

namespace imaging {

class TImageIO;
class TImageProc;
class TImageMIO;
class TImageMView;
class TIEMLoadWorker;
class TIEMLoadJob;
class TIEMPendingStore;
class TIEMStoreWorker;

enum TIEStoreType : uint8_t { ietNormal, ietThumb };
enum TIEMDisplayMode : uint8_t { mdGrid, mdSingle };
enum TIEMStyle : uint8_t { iemsFlat, iemsACD };
enum TIESStyle : uint8_t { iessAround, iessACD };

// MouseInteract, KeyInteract and MultiSelectionOptions are sets of these bits.
enum TIEMMouseInteractItems : int32_t { mmiScroll = 0x01, mmiSelect = 0x02 };
enum TIEMKeyInteractItems : int32_t { mkiMoveSelected = 0x01 };
enum TIEMultiSelectionOptionItems : int32_t {
  iemoRegion = 0x01,
  iemoSelectOnMouseUp = 0x02,
  iemoLeaveOneSelected = 0x04,
};

using TViewChangeEvent = vcl::TEventSlot<void(vcl::TObject* sender, int32_t change)>;
using TIEImageSelectEvent = vcl::TEventSlot<void(vcl::TObject* sender, int32_t idx)>;
using TIEImageIDRequestEvent = vcl::TEventSlot<void(vcl::TObject* sender, int32_t id, vcl::TBitmap*& bitmap)>;
using TIEImageIDRequestExEvent = vcl::TEventSlot<void(vcl::TObject* sender, int32_t id, TIEBitmap*& bitmap)>;
using TIEImageDrawEvent =
    vcl::TEventSlot<void(vcl::TObject* sender, int32_t idx, int32_t left, int32_t top, vcl::TCanvas* canvas)>;
using TIEImageDrawEventEx = vcl::TEventSlot<void(vcl::TObject* sender, int32_t idx, int32_t left, int32_t top,
                                                 vcl::TBitmap* dest, vcl::TRect& thumbRect)>;
using TIEImageDraw2Event = vcl::TEventSlot<void(vcl::TObject* sender, int32_t idx, int32_t left, int32_t top,
                                                const vcl::TRect& imageRect, vcl::TCanvas* canvas)>;
using TIEMProgressEvent = vcl::TEventSlot<void(vcl::TObject* sender, int32_t per, int32_t idx)>;
using TIEWrongImageEvent =
    vcl::TEventSlot<void(vcl::TObject* sender, TIEBitmap* outBitmap, int32_t idx, bool& handled)>;
using TIEPlayFrameEvent = vcl::TEventSlot<void(vcl::TObject* sender, int32_t frameIndex)>;

// Holds a lock for a scope. Given the alive flag of the lock's owner, it leaves the lock only
// while the owner lives: an event fired under the lock may free the grid, whose destructor lets
// go of the lock itself.
class TGridLockScope {
 public:
  explicit TGridLockScope(vcl::TCriticalSection& lock, vcl::TAliveFlag owner = nullptr)
      : lock_(lock), owner_(std::move(owner)) {
    lock_.Enter();
  }
  ~TGridLockScope() {
    if (!owner_ || *owner_) lock_.Leave();
  }
  TGridLockScope(const TGridLockScope&) = delete;
  TGridLockScope& operator=(const TGridLockScope&) = delete;

 private:
  vcl::TCriticalSection& lock_;
  vcl::TAliveFlag owner_;
};

// Leaves, when it goes, a grid lock entered without waiting (TryEnter); as the scope above,
// only while the owner whose flag it was given lives.
class TGridLockRelease {
 public:
  explicit TGridLockRelease(vcl::TCriticalSection& lock, vcl::TAliveFlag owner = nullptr)
      : lock_(lock), owner_(std::move(owner)) {}
  ~TGridLockRelease() {
    if (!owner_ || *owner_) lock_.Leave();
  }
  TGridLockRelease(const TGridLockRelease&) = delete;
  TGridLockRelease& operator=(const TGridLockRelease&) = delete;

 private:
  vcl::TCriticalSection& lock_;
  vcl::TAliveFlag owner_;
};

// One text line of a cell.
class TIEMText : public vcl::TObject {
  VCL_CLASS(TIEMText, vcl::TObject)
  // position: 0 top, 1 bottom, 2 info; the font is a copy of the grid's font for it.
  TIEMText(TImageMView* owner, uint8_t position);
  ~TIEMText() override;

  std::u16string Caption;
  vcl::TFont* Font() const { return font_.get(); }
  vcl::TColor Background;
  vcl::TBrushStyle BackgroundStyle = vcl::bsSolid;
  TImageMView* Owner() const { return owner_; }
  uint8_t Position() const { return position_; }
  // 0: a too long caption loses its end and gets "..." appended; 1: loses its start and gets
  // "..." in front; anything else: never shortened.
  uint8_t Truncation = 1;

 private:
  std::unique_ptr<vcl::TFont> font_;
  TImageMView* owner_;
  uint8_t position_;
};

// The drop shadow under each thumbnail. The vector objects' soft shadow has other fields and
// defaults, so this one has a name of its own: a program using both can name either.
struct TIEMSoftShadow {
  bool Enabled = false;
  double Radius = 3.0;
  int32_t OffsetX = 3;
  int32_t OffsetY = 3;
  int32_t Intensity = 100;
  TRGB ShadowColor{0, 0, 0};
};

// What a load job needs of the grid's settings, copied under the lock on the user-interface
// thread so that the loader never reads the grid's fields.
struct TIEMLoaderSettings {
  TIEStoreType storeType = ietNormal;
  int32_t thumbWidth = 100, thumbHeight = 100;
  bool stretchSmallImages = true;
  TResampleFilter filter = rfFastLinear;
  bool loadEXIFThumbnails = true;
  bool adjustOrientation = false;
  int32_t poolSize = 5;
  int32_t maintainInvisible = 15;
  // How a cell shows its image (a worker makes a loaded image's drawn picture ahead of the paint).
  TResampleFilter displayFilter = rfNone;
  int32_t roundness = 0;
  TIEMSoftShadow shadow;
  bool cacheDisplays = true;
};

// The cell a worker makes a picture for: the record's own as last drawn, or (guessed) the cell
// last drawn anywhere when the record's never was. Width 0: none.
struct TIEMCellSize {
  int32_t w = 0, h = 0, availH = 0;
  bool guessed = false;
};

// Gives an I/O object the reader settings of the grid: reduced JPEG decoding and embedded
// thumbnails for thumbnail storage, full size otherwise.
void ApplyGridReaderSettings(TImageIO* io, const TIEMLoaderSettings& settings);

// The caption shortened until it fits `width` on the canvas: truncation 0 drops characters at
// its end and appends "...", 1 drops them at its start and puts "..." in front; other values
// keep it whole.
std::u16string FitThumbnailCaption(vcl::TCanvas* canvas, const std::u16string& caption, uint8_t truncation,
                                   int32_t width);

// One image of the grid.
struct TIEMImageRecord {
  // A handler may delete or clear the images the grid is drawing: a guarded test run makes a
  // use of a deleted record fault.
  VCL_GUARDED_ALLOCATION
  TImageMView* owner = nullptr;
  TIEVirtualImage* image = nullptr;       // in "ILIST"; nil when not loaded or released
  TIEVirtualImage* cacheImage = nullptr;  // in "ICACHE"
  int32_t X = 0, Y = 0;
  int32_t row = 0, column = 0;
  vcl::TColor background = 0;
  std::u16string fileName;  // empty: none
  int32_t ID = -1;
  int32_t delayTime = 0;
  // Why the last read of the image failed ("no frame at this position", "damaged", ...), for
  // the failed-image event and the program; empty after a read that succeeded.
  std::string failure;
  std::unique_ptr<TIEMText> topText, bottomText, infoText;
  vcl::TRect imageRect{0, 0, 0, 0};
  int32_t userData1 = 0, userData2 = 0;
  // The cell's size and the height left for its image when it was last drawn (0: never).
  int32_t cellWidth = 0, cellHeight = 0, cellImageHeight = 0;
  // A load worker made the cached picture before the cell was ever drawn, for the cell last
  // drawn elsewhere in the grid (of this size): the first paint keeps it only for a cell alike.
  bool cacheForGuessedCell = false;
  int32_t guessedCellWidth = 0, guessedCellHeight = 0, guessedCellImageHeight = 0;
  // Listed among the grid's sourced image holders.
  bool listedAsHolder = false;
  // A program's picture the store worker is putting in (the record has no image meanwhile).
  std::shared_ptr<TIEMPendingStore> pending;
};

class TImageMView : public TIEView {
  VCL_CLASS(TImageMView, TIEView)
  explicit TImageMView(vcl::TComponent* owner);
  // Waits for every load job and the loader thread before anything they use goes.
  ~TImageMView() override;

  // ---- the image list ----
  int32_t ImageCount() const { return static_cast<int32_t>(records_.size()); }
  // An empty record at index (appended when index is past the end or negative).
  void InsertImage(int32_t index);
  // Appends an empty record; returns its index.
  int32_t AppendImage();
  // False for an index out of range.
  bool DeleteImage(int32_t index);
  void Clear();
  // Stores a copy of the image (reduced to the cell with ietThumb). The caller's bitmap is
  // never changed. Nil does nothing. A large picture is copied here and stored by the grid's
  // store worker (while the pool has threads); any later call that needs the stored image
  // has it, the store being finished for it first.
  void SetImage(int32_t index, vcl::TBitmap* bitmap);
  void SetImageEx(int32_t index, TIEBitmap* bitmap);
  // Pictures given by SetImageEx that the store worker has not yet put in their place.
  int32_t PendingStoreCount();
  // Images held in "ILIST": the stored ones and those that pictures on their way replace and
  // have yet to let go of.
  int32_t ListedImageCount();
  // The image borrowed from "ILIST", loaded first when absent; nil when there is none.
  TIEBitmap* GetTIEBitmap(int32_t index);
  // Gives a bitmap of GetTIEBitmap back, storing changes with writeBack.
  void ReleaseBitmap(TIEBitmap* bitmap, bool writeBack);
  std::u16string GetImageFileName(int32_t index) const;
  // The file (or "file::N" frame) the image is loaded from; drops the image stored so far.
  void SetImageFileName(int32_t index, const std::u16string& name);
  int32_t GetImageID(int32_t index) const;
  void SetImageID(int32_t index, int32_t id);
  int32_t GetImageRow(int32_t index) const;
  int32_t GetImageCol(int32_t index) const;
  int32_t GetImageX(int32_t index) const;
  int32_t GetImageY(int32_t index) const;
  int32_t GetImageDelayTime(int32_t index) const;
  // Why the last read of the image failed, in words for the program (set before the
  // failed-image event fires); empty after one that succeeded, or for an index out of range.
  std::string GetImageFailure(int32_t index) const;
  void SetImageDelayTime(int32_t index, int32_t ms);
  void SetImageOriginalWidth(int32_t index, int32_t value);
  void SetImageOriginalHeight(int32_t index, int32_t value);
  int32_t GetImageOriginalWidth(int32_t index);
  int32_t GetImageOriginalHeight(int32_t index);
  vcl::TColor GetImageBackground(int32_t index) const;
  // The three texts of a cell; nil out of range.
  TIEMText* GetImageTopText(int32_t index) const;
  TIEMText* GetImageBottomText(int32_t index) const;
  TIEMText* GetImageInfoText(int32_t index) const;
  // Whether the record holds a stored image or a drawn copy.
  bool IsImageLoaded(int32_t index);
  // The image rectangle inside the drawn thumbnail (set by the painter).
  vcl::TRect GetImageRect(int32_t index) const;
  // Moves an image (with its record) to newIndex; swaps two images.
  void MoveImage(int32_t index, int32_t newIndex);
  void SwapImages(int32_t index1, int32_t index2);
  int32_t GetLastChange() const { return lastChange_; }
  int32_t GetLastChangeIndex() const { return changeIndex_; }
  int32_t GetLastChangeIndex2() const { return changeIndex2_; }
  void ClearImageCache(int32_t index);
  void ClearCache();

  // ---- companions ----
  virtual TImageMIO* GetMIO();
  virtual TImageProc* GetProc();
  // Guards the records' images, both image lists and the loader's lists (re-entrant).
  vcl::TCriticalSection& GridLock() { return lock_; }
  // The grid's own I/O object of synchronous loads.
  TImageIO* IO() const { return io_; }

  // ---- TIEView ----
  TIEBitmap* GetIEBitmap() override;
  vcl::TBitmap* GetTBitmap() override;
  TIEBitmap* GetAlphaChannel() override { return nullptr; }
  bool HasAlphaChannel() override { return false; }
  void RemoveAlphaChannel(bool) override {}
  void LockPaint() override;
  int32_t UnlockPaint() override;
  int32_t UnlockPaintNoUpdate() override;
  void NotifyBitmapChange() override;
  void SetBackground(vcl::TColor colour) override;
  // Lays the grid out again and drops the drawn copies.
  void Update() override;
  void Assign(vcl::TPersistent*) override {}

  // ---- layout and scrolling ----
  // Places the records whose place may have changed since the last layout (all of them when
  // the columns, the cell or the mode changed) and sets the layout's extent.
  void LayoutImages();
  void GetMaxViewXY(int32_t& maxX, int32_t& maxY);
  int32_t ViewX() const { return viewX_; }
  int32_t ViewY() const { return viewY_; }
  void SetViewX(int32_t x);
  void SetViewY(int32_t y);
  void SetViewXY(int32_t x, int32_t y);
  // False when the view-change event of a user's action freed the grid.
  bool RefreshLayout(bool clearCache);
  // Records the layout and the paints have walked since the grid was made: their work, which
  // follows what changed and what is shown rather than the number of images.
  int64_t RecordsWalked() const { return recordsWalked_; }
  // Times the view was fitted to the layout and the scroll bars set since the grid was made.
  int64_t ScrollBarSettings() const { return scrollBarSettings_; }
  // Pixels of stored images the user-interface thread itself shrank for a cell's picture, or
  // stored from a finished load or from a program's large picture, since the grid was made:
  // the workers do both for what they read and for what a program sets, so that a large
  // picture never holds up that thread. (A cell drawn from a picture still on its way samples
  // only the cell's pixels of it and is not counted.)
  int64_t UserInterfaceImagePixels() const { return userInterfaceImagePixels_; }
  // The image under the client point, -1 for none (also in the gaps between cells).
  int32_t ImageAtPos(int32_t x, int32_t y);
  int32_t ImageAtGridPos(int32_t row, int32_t column);
  bool IsImageVisible(int32_t index);
  // 0 outside (or out of range), 1 partly, 2 wholly inside the client area.
  int32_t ImageVisibility(int32_t index);
  int32_t LayoutWidth() const { return layoutWidth_; }
  int32_t LayoutHeight() const { return layoutHeight_; }
  // The number of columns the layout uses.
  int32_t ColumnCount();
  vcl::TScrollStyle ScrollBars() const { return scrollBars_; }
  virtual void SetScrollBars(vcl::TScrollStyle value);
  bool FlatScrollBars() const { return flatScrollBars_; }
  void SetFlatScrollBars(bool value);
  bool ScrollBarsAlwaysVisible() const { return scrollBarsAlwaysVisible_; }
  void SetScrollBarsAlwaysVisible(bool value);
  TIEScrollBarParams* HScrollBarParams() const { return hScrollParams_.get(); }
  TIEScrollBarParams* VScrollBarParams() const { return vScrollParams_.get(); }

  // ---- painting ----
  // Renders the whole client area into a 24-bit platform bitmap of the client size.
  // False when a drawing event's handler freed the grid (or its form): the paint ends.
  [[nodiscard]] virtual bool PaintTo(vcl::TBitmap* bitmap);
  bool IsInLookAhead(int32_t index);
  TIEBitmap* BackBuffer() const { return backBuffer_.get(); }

  // ---- loading ----
  // True when the image is there, queued or being read. position -1 appends; a position at or
  // past the queue's end appends too. The jobs started read by the settings of this request;
  // the store type and cell size of the moment the image is stored decide its thumbnail.
  bool RequestLoad(int32_t index, int32_t position);
  // Synchronous load; false when the reader failed (the placeholder is stored then). An event
  // the read raises may delete the image: nothing is stored then, and the answer is true.
  bool LoadImage(int32_t index);
  void CancelImageLoad(int32_t index);
  // Cancels everything and waits until no job is left, however long a reader takes to stop
  // (no time limit: a job outliving the wait could touch a grid that is freed next).
  virtual void StopLoading();
  // Position of the index in the loader's queue, -1 when not queued.
  int32_t QueueIndexOf(int32_t index);
  bool HasImageSource(int32_t index);
  // Load jobs not yet freed (running, or finished and waiting for the user-interface thread).
  int32_t JobCount();
  // Stores the images of every finished job and frees them; runs on the user-interface thread.
  // (Finishing jobs queue a call there that takes this many at a time.)
  void ProcessFinishedJobs();
  static constexpr size_t kFinishedJobsPerTurn = 4;
  // Fills the bitmap with the placeholder of an unreadable image of record `index`.
  virtual void DoWrongImage(TIEBitmap* bitmap, int32_t index);
  // The frame-file I/O object of "name::N" (created on first use); frame gets N.
  TImageIO* GetFrameIO(const std::u16string& name, int32_t& frame);
  // Reads frame `frame` of the file; `failure` gets why a read of a media file's frame failed.
  void LoadFrame(TImageIO* io, int32_t frame, int32_t& delay, std::string& failure);
  void FreeFrameIOs();
  // The present index of the record read in slot `slot` of the synchronous reads, -1 when an
  // event deleted it.
  int32_t ReadingRecordIndex(size_t slot) const;
  // Stores what a synchronous read of the record in `slot` gave, when the record is still
  // there; false when the read failed and the record stays.
  // `failure`: why a failed read failed, when the reader told it.
  bool StoreReadImage(size_t slot, TImageIO* io, TIEBitmap* bitmap, bool aborted, const std::string& failure);

  // ---- selection ----
  int32_t SelectedImage() const { return selectedImage_; }
  void SetSelectedImage(int32_t index);
  // These fire the selection events, whose handlers may free the grid (or its form): each
  // answers false then, and its caller ends the step touching nothing of the grid.
  [[nodiscard]] bool DoSelectImage(int32_t index);
  [[nodiscard]] bool SelectAtPos(int32_t x, int32_t y, vcl::TShiftState shift);
  [[nodiscard]] bool DeselectNoUpdate();
  void Deselect();
  bool IsSelected(int32_t index);
  void MoveSelection(int32_t kind);
  // The multiple selection, in selection order.
  int32_t MultiSelectedImagesCount() const { return static_cast<int32_t>(multiSelected_.size()); }
  int32_t MultiSelectedImages(int32_t i) const;
  // False when a handler freed the grid.
  [[nodiscard]] virtual bool ImageSelect(int32_t index);
  [[nodiscard]] virtual bool ImageDeselect(int32_t index);
  // False when a handler freed the grid.
  virtual bool ViewChange(int32_t change);

  // ---- play mode ----
  bool Playing() const { return playing_; }
  void SetPlaying(bool on);
  void PlayFrame();
  // The interval of the waiting frame's timer in milliseconds, 0 when none waits.
  int32_t PlayInterval() const;
  int32_t DisplayImage() const { return singleIndex_; }
  void SetDisplayImage(int32_t index);

  // ---- published settings ----
  int32_t ThumbWidth() const { return thumbWidth_; }
  void SetThumbWidth(int32_t v);
  int32_t ThumbHeight() const { return thumbHeight_; }
  void SetThumbHeight(int32_t v);
  int32_t HorizBorder() const { return horizBorder_; }
  void SetHorizBorder(int32_t v);
  int32_t VertBorder() const { return vertBorder_; }
  void SetVertBorder(int32_t v);
  int32_t UpperGap() const { return upperGap_; }
  void SetUpperGap(int32_t v);
  int32_t BottomGap() const { return bottomGap_; }
  void SetBottomGap(int32_t v);
  int32_t GridWidth() const { return gridWidth_; }
  void SetGridWidth(int32_t v);
  bool VisibleSelection() const { return visibleSelection_; }
  void SetVisibleSelection(bool v);
  int32_t SelectionWidth() const { return selectionWidth_; }
  void SetSelectionWidth(int32_t v);
  int32_t SelectionWidthNoFocus() const { return selectionWidthNoFocus_; }
  void SetSelectionWidthNoFocus(int32_t v) { selectionWidthNoFocus_ = v; }
  vcl::TColor SelectionColor() const { return selectionColor_; }
  void SetSelectionColor(vcl::TColor v);
  bool SelectionAntialias() const { return selectionAntialias_; }
  void SetSelectionAntialias(bool v) { selectionAntialias_ = v; }
  vcl::TColor SelectionBackColor() const { return selectionBackColor_; }
  void SetSelectionBackColor(vcl::TColor v) { selectionBackColor_ = v; }
  vcl::TColor SelectionFontColor() const { return selectionFontColor_; }
  void SetSelectionFontColor(vcl::TColor v) { selectionFontColor_ = v; }
  bool RemoveCorrupted() const { return removeCorrupted_; }
  void SetRemoveCorrupted(bool v);
  bool DrawImageBackground() const { return drawImageBackground_; }
  void SetDrawImageBackground(bool v);
  bool EnableAlphaChannel() const { return enableAlphaChannel_; }
  void SetEnableAlphaChannel(bool v);
  TIEBackgroundStyle BackgroundStyle() const { return backgroundStyle_; }
  void SetBackgroundStyle(TIEBackgroundStyle v);
  TIEBackgroundStyle ThumbnailsBackgroundStyle() const { return thumbsBackgroundStyle_; }
  void SetThumbnailsBackgroundStyle(TIEBackgroundStyle v);
  TIEMStyle Style() const { return style_; }
  void SetStyle(TIEMStyle v);
  TIESStyle SelectionStyle() const { return selectionStyle_; }
  void SetSelectionStyle(TIESStyle v);
  bool EnableMultiSelect() const { return enableMultiSelect_; }
  void SetEnableMultiSelect(bool v);
  int32_t MultiSelectionOptions() const { return multiSelectionOptions_; }
  void SetMultiSelectionOptions(int32_t v) { multiSelectionOptions_ = v; }
  int32_t ThumbnailsBorderWidth() const { return thumbsBorderWidth_; }
  void SetThumbnailsBorderWidth(int32_t v);
  vcl::TColor ThumbnailsBorderColor() const { return thumbsBorderColor_; }
  void SetThumbnailsBorderColor(vcl::TColor v);
  bool ThumbnailsInternalBorder() const { return thumbsInternalBorder_; }
  void SetThumbnailsInternalBorder(bool v);
  vcl::TColor ThumbnailsInternalBorderColor() const { return thumbsInternalBorderColor_; }
  void SetThumbnailsInternalBorderColor(vcl::TColor v);
  vcl::TColor ThumbnailsBackground() const { return thumbsBackground_; }
  void SetThumbnailsBackground(vcl::TColor v) { thumbsBackground_ = v; }
  int32_t ThumbnailRoundness() const { return thumbnailRoundness_; }
  void SetThumbnailRoundness(int32_t v) { thumbnailRoundness_ = v; }
  vcl::TPicture* WallPaper() const { return wallPaper_.get(); }
  void SetWallPaper(vcl::TPicture* picture);
  TIEWallPaperStyle WallPaperStyle() const { return wallPaperStyle_; }
  void SetWallPaperStyle(TIEWallPaperStyle v);
  int32_t ImageCacheSize() const { return imageCacheSize_; }
  void SetImageCacheSize(int32_t v);
  int32_t MouseInteract() const { return mouseInteract_; }
  virtual void SetMouseInteract(int32_t v) { mouseInteract_ = v; }
  int32_t KeyInteract() const { return keyInteract_; }
  virtual void SetKeyInteract(int32_t v) { keyInteract_ = v; }
  TIEMDisplayMode DisplayMode() const { return displayMode_; }
  void SetDisplayMode(TIEMDisplayMode v);
  TIEStoreType StoreType() const { return storeType_; }
  void SetStoreType(TIEStoreType v) { storeType_ = v; }
  int32_t ThreadPoolSize() const { return threadPoolSize_; }
  void SetThreadPoolSize(int32_t v);
  TResampleFilter ThumbnailResampleFilter() const { return thumbResampleFilter_; }
  void SetThumbnailResampleFilter(TResampleFilter v) { thumbResampleFilter_ = v; }
  TResampleFilter ThumbnailDisplayFilter() const { return thumbDisplayFilter_; }
  void SetThumbnailDisplayFilter(TResampleFilter v) { thumbDisplayFilter_ = v; }
  bool FillThumbnail() const { return fillThumbnail_; }
  void SetFillThumbnail(bool v) { fillThumbnail_ = v; }
  bool StretchSmallImages() const { return stretchSmallImages_; }
  void SetStretchSmallImages(bool v) { stretchSmallImages_ = v; }
  bool EnableAdjustOrientation() const { return enableAdjustOrientation_; }
  void SetEnableAdjustOrientation(bool v) { enableAdjustOrientation_ = v; }
  bool EnableLoadEXIFThumbnails() const { return enableLoadEXIFThumbnails_; }
  void SetEnableLoadEXIFThumbnails(bool v) { enableLoadEXIFThumbnails_ = v; }
  bool EnableImageCaching() const { return enableImageCaching_; }
  void SetEnableImageCaching(bool v) { enableImageCaching_ = v; }
  bool ShowText() const { return showText_; }
  void SetShowText(bool v) { showText_ = v; }
  bool UseFileIconOnError() const { return useFileIconOnError_; }
  void SetUseFileIconOnError(bool v) { useFileIconOnError_ = v; }
  int32_t MaintainInvisibleImages() const { return maintainInvisibleImages_; }
  void SetMaintainInvisibleImages(int32_t v) { maintainInvisibleImages_ = v; }
  int32_t LookAhead() const { return lookAhead_; }
  void SetLookAhead(int32_t v) { lookAhead_ = v; }
  bool PlayLoop() const { return playLoop_; }
  void SetPlayLoop(bool v) { playLoop_ = v; }
  int32_t RenderLock() const { return renderLock_; }
  void SetRenderLock(int32_t v) { renderLock_ = v; }
  // Stored only: the grid plays no transition itself.
  TIETransitionType TransitionEffect() const { return transitionEffect_; }
  void SetTransitionEffect(TIETransitionType v) { transitionEffect_ = v; }
  int32_t TransitionDuration() const { return transitionDuration_; }
  void SetTransitionDuration(int32_t v) { transitionDuration_ = v; }
  // The grid's transition player, made with it (nil while no transitions library has been
  // started: see view_transitions.h); the grid itself makes no use of it.
  TIEViewTransitions* Transitions() const { return transitions_.get(); }
  vcl::TFont* TopTextFont() const { return topTextFont_.get(); }
  vcl::TFont* BottomTextFont() const { return bottomTextFont_.get(); }
  vcl::TFont* InfoTextFont() const { return infoTextFont_.get(); }
  TIEMSoftShadow& SoftShadow() { return softShadow_; }
  // Frame bitmaps drawn behind each cell (both must be set); owned.
  TIEBitmap* ThumbnailFrame() const { return thumbnailFrame_.get(); }
  void SetThumbnailFrame(std::unique_ptr<TIEBitmap> bitmap) { thumbnailFrame_ = std::move(bitmap); }
  TIEBitmap* ThumbnailFrameSelected() const { return thumbnailFrameSelected_.get(); }
  void SetThumbnailFrameSelected(std::unique_ptr<TIEBitmap> bitmap) { thumbnailFrameSelected_ = std::move(bitmap); }
  vcl::TRect ThumbnailFrameRect() const { return thumbnailFrameRect_; }
  void SetThumbnailFrameRect(const vcl::TRect& r) { thumbnailFrameRect_ = r; }
  // Always "3.1.1"; setting it does nothing.
  std::string ImageVersion() const { return "3.1.1"; }
  void SetImageVersion(const std::string&) {}

  virtual void SetOnProgress(TIEProgressEvent event);
  virtual const TIEProgressEvent& GetOnProgress() const { return onProgress_; }
  virtual void SetOnFinishWork(vcl::TNotifyEvent event);
  virtual const vcl::TNotifyEvent& GetOnFinishWork() const { return onFinishWork_; }

  // ---- events ----
  TViewChangeEvent OnViewChange;
  TIEImageSelectEvent OnImageSelect;
  TIEImageSelectEvent OnImageDeselect;
  TIEImageIDRequestEvent OnImageIDRequest;
  TIEImageIDRequestExEvent OnImageIDRequestEx;
  TIEImageDrawEvent OnBeforeImageDraw;
  TIEImageDrawEventEx OnBeforeImageDrawEx;
  TIEImageDrawEvent OnImageDraw;
  TIEImageDraw2Event OnImageDraw2;
  TIEMProgressEvent OnDrawProgress;
  vcl::TNotifyEvent OnAllDisplayed;
  TIEWrongImageEvent OnWrongImage;
  TIEProgressEvent OnIOProgress;
  TIEPlayFrameEvent OnPlayFrame;

 protected:
  void Paint() override;
  void Dispatch(vcl::TMessage& message) override;
  void WMSize(vcl::TWMSize& message) override;
  void WMEraseBkgnd(vcl::TWMEraseBkgnd& message) override;
  void WMSetFocus(vcl::TWMSetFocus& message) override;
  void WMKillFocus(vcl::TWMKillFocus& message) override;
  void WMMouseWheel(vcl::TWMMouseWheel& message) override;
  void WMLButtonDblClk(vcl::TWMMouse& message) override;
  void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  void MouseMove(vcl::TShiftState shift, int x, int y) override;
  void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  void KeyDown(WORD& key, vcl::TShiftState shift) override;
  // False when a drawing event's handler freed the grid (or its form).
  [[nodiscard]] virtual bool DrawThumbnail(vcl::TBitmap* bitmap, TIEMImageRecord* record, int32_t index, bool selected);

 private:
  friend class TIEMLoadWorker;
  friend class TIEMLoadJob;
  friend class TIEMText;
  friend class TIEMStoreWorker;

  // A property whose change lays the grid out and paints it again.
  template <class T>
  void SetAndUpdate(T& field, T value) {
    if (field == value) return;
    field = value;
    Update();
  }

  TIEMImageRecord* Record(int32_t index) const {
    return index >= 0 && index < ImageCount() ? records_[index].get() : nullptr;
  }
  // A field of the record at `index`; `otherwise` when there is no such record.
  template <class T>
  T RecordField(int32_t index, T TIEMImageRecord::*field, const std::type_identity_t<T>& otherwise) const {
    const TIEMImageRecord* record = Record(index);
    return record ? record->*field : otherwise;
  }
  int32_t IndexOfRecord(const TIEMImageRecord* record) const;
  void StopPlayingForEdit();
  void ScrollAction(bool horizontal, int32_t code, uint16_t position);
  // Each bar shown or hidden resizes the grid, whose size handler may free it (or its form):
  // false then, and the caller ends at once.
  [[nodiscard]] bool UpdateScrollBars();
  // Whether RefreshLayout may run now (the lock, the handle, the component's state, a parent).
  bool CanRefreshLayout() const;
  // The view kept inside the layout and the scroll bars set for it (RefreshLayout's middle);
  // false when the view-change event freed the grid.
  bool FitViewAndScrollBars();
  // An added cell is placed at once; the scroll bars and the repaint wait for the next paint.
  void RefreshLayoutAtNextPaint();
  // ---- loading ----
  TIEMLoaderSettings CurrentLoaderSettings() const;
  // Whether the loader still wants the record (visible or looked ahead), from the snapshot.
  bool IsWanted(TIEMImageRecord* record) const;
  // Whether the record is wanted for a cell on the screen rather than looked ahead at.
  bool IsShownRecord(TIEMImageRecord* record) const;
  void PruneQueue();
  // Cancels running jobs of records no longer wanted.
  void CleanupJobs();
  // On a load worker: the next job to run (now counted as running), or nil when none may start;
  // alsoStartable: how many more may start beside it.
  TIEMLoadJob* TakeLoadJob(size_t& alsoStartable);
  // Called on the worker's thread as a job ends.
  void JobFinished(TIEMLoadJob* job, TIEMLoadWorker* worker);
  // How many queued images may start loading now.
  size_t StartableJobs();
  // Wakes idle workers, as many as jobs may start (WakeLoadWorkers: `startable` of them, taking
  // only the workers' lock); with makeMissing (on the user-interface thread, where images are asked
  // for) it first makes those the pool's size lacks.
  void SignalLoadWorkers(bool makeMissing);
  void WakeLoadWorkers(size_t startable, bool makeMissing);
  void StopLoadWorkers();
  void CancelRecordLoad(TIEMImageRecord* record);
  // False when an event it ran (a failed image's) freed the grid: the hand-over ends there.
  [[nodiscard]] bool StoreJobResult(TIEMLoadJob* job);
  // Stores the results of at most `most` finished jobs and frees them; a timer brings the rest
  // on a later turn of the message loop, so that a dozen results (a fifth of a second) never
  // hold up one turn.
  void HandOverFinishedJobs(size_t most);
  // On a load worker: a job's image goes into its record's place (see the loader).
  void StoreJobImage(TIEMLoadJob* job);
  // One try of it; false when the grid's settings changed while the picture was reduced.
  bool TryStoreJobImage(TIEMLoadJob* job);
  // Tries of a job's store before the picture is left to the user-interface thread.
  static constexpr int32_t kJobStoreTries = 4;
  // Under the lock: the record's image is lent out (the selected one's bitmap, or one acquired).
  bool HoldsLentOutImage(TIEMImageRecord* record);
  // On a load worker: enters the lock, or gives up (false) once the job is cancelled.
  bool EnterLockForJob(TIEMLoadJob* job);
  // A worker storing an image holds the lock for as long as the image list takes to copy it
  // (half a second and more for a whole picture): the paint and the finished jobs' results do
  // not wait for it on the user-interface thread but come again shortly (the timer below).
  static constexpr uintptr_t kLockRetryTimer = 2;
  void RetryWhenUnlocked(bool paint, bool finishedJobs);
  void LockRetryTimerFired();
  // Under the lock: `stored` (reduced as the settings ask) takes the record's place in "ILIST",
  // noted as made from an image of width x height; the entry it replaces goes.
  void PutRecordImage(TIEMImageRecord* record, int32_t index, TIEBitmap* stored, int32_t width, int32_t height);
  // Under the lock: the record's stored image goes, with the selected bitmap borrowed from it
  // and the cell's cached picture.
  void DropRecordImage(TIEMImageRecord* record, int32_t index);
  // Under the lock: the same, but the image stays in "ILIST" for the caller to delete.
  TIEVirtualImage* DetachRecordImage(TIEMImageRecord* record, int32_t index);
  // On the user-interface thread, once an image is stored: the selected image is read again.
  void ImageStored(int32_t index);
  void DeleteRecordImages(TIEMImageRecord* record);
  // The cell a worker makes a record's picture for, by these settings.
  TIEMCellSize CellForWorker(const TIEMImageRecord* record, const TIEMLoaderSettings& settings) const;
  // Under the lock: the picture a worker made for the cell goes to the cache when the record's
  // cell is still that one (or, never drawn, to be checked by its first paint).
  void PutWorkerDisplay(TIEMImageRecord* record, int32_t index, TIEBitmap* display, const vcl::TRect& imageRect,
                        const TIEMCellSize& cell, const TIEMLoaderSettings& settings, int32_t storedWidth,
                        int32_t storedHeight);
  // ---- a program's pictures stored off the thread (thumbnail_grid_store.cpp) ----
  // Copies a large picture and hands it to the store worker; false when it is to be stored here.
  bool StoreOffThread(TIEMImageRecord* record, int32_t index, TIEBitmap* bitmap);
  // Under the lock: the picture's store takes the record's place (the image it replaces stays in
  // the list until the store ends) and goes to the worker.
  void PlaceStore(TIEMImageRecord* record, int32_t index, std::unique_ptr<TIEBitmap> picture,
                  const TIEMLoaderSettings& settings);
  // Hands the picture to the store the worker is putting in (taking it) and answers true; or,
  // with no store being put in, takes the grid's lock and answers false.
  bool HandOverOrTakeLock(TIEMImageRecord* record, int32_t index, std::unique_ptr<TIEBitmap>& picture,
                          const TIEMLoaderSettings& settings);
  // On the worker: takes the grid's lock, if free, naming the store it puts in.
  bool EnterLockToInsert(TIEMPendingStore* store);
  // On the worker, before it lets go of the grid's lock (which it does here): the pictures
  // handed to the store go to their records, in the order given.
  void PlaceHandedOverPicturesAndLeave(TIEMPendingStore* store);
  // Once the grid holds an image: the threads that copy and store a program's large picture are made.
  void PrepareStoreThreads();
  // On the worker: makes the store's image and cell picture, then puts them in unless taken back.
  void RunPendingStore(const std::shared_ptr<TIEMPendingStore>& store);
  // Finishes the record's pending store before a call that needs its image: takes it back from
  // the worker (waiting for a step under way), or waits for the worker's last step.
  void SettlePendingStore(TIEMImageRecord* record);
  // Under the lock: the record wants its pending picture no more.
  void DropPendingStore(TIEMImageRecord* record);
  // Under the lock: the made picture takes the record's place.
  void InsertPendingStore(TIEMPendingStore* store);
  // Under the lock, by the one that ends the store: the image the picture replaces goes.
  void LetGoOfReplacedImage(TIEMPendingStore* store);
  void StopStoreWorker();
  // ---- painting ----
  void DrawCellTexts(vcl::TCanvas* canvas, TIEMImageRecord* record, bool selected, int32_t x, int32_t y, int32_t w,
                     int32_t h, int32_t bottom, int32_t infoH, int32_t& textSpace);
  // The steps of drawing one cell (x, y, w, h): its picture, from the image list or the cache,
  // placed at l, m and sized o x t; the image's border and the plain margins around it; the
  // cell's border; the selection frame.
  void DrawCellImage(vcl::TBitmap* bitmap, TIEMImageRecord* record, int32_t x, int32_t y, int32_t w, int32_t h,
                     int32_t upper, int32_t availH, int32_t& l, int32_t& m, int32_t& o, int32_t& t);
  // A cell whose picture is still on its way: drawn from the program's picture when that costs
  // no more than sampling the cell's pixels; false when it is left for the worker's result.
  bool DrawPendingCellImage(vcl::TBitmap* bitmap, TIEMImageRecord* record, int32_t x, int32_t y, int32_t w,
                            int32_t h, int32_t upper, int32_t availH, int32_t& l, int32_t& m, int32_t& o, int32_t& t);
  void DrawAroundCellImage(vcl::TCanvas* canvas, TIEMImageRecord* record, vcl::TColor cellColour, int32_t x, int32_t y,
                           int32_t w, int32_t h, int32_t l, int32_t m, int32_t o, int32_t t);
  void DrawCellBorder(vcl::TCanvas* canvas, int32_t x, int32_t y, int32_t w, int32_t h);
  void DrawSelectionFrame(vcl::TCanvas* canvas, int32_t x, int32_t y, int32_t w, int32_t h);
  void PaintWallPaper(vcl::TCanvas* canvas);
  TIEBackgroundParams CellBackgroundParams(vcl::TColor colour) const;
  // ---- selection ----
  // False when a handler freed the grid.
  bool SelectRangeTo(int32_t anchor, int32_t x, int32_t y);
  bool HasFocusNow();
  void WMTimer();

  vcl::TCriticalSection lock_;
  std::vector<std::unique_ptr<TIEMImageRecord>> records_;
  // Counts the edits of the list (records added, removed, moved or swapped). A paint that sees
  // it change under one of its events ends the cell, and the pass: the event may have freed
  // the record being drawn, and a record made anew may occupy its memory.
  uint64_t listEdits_ = 0;
  // The records this thread is reading synchronously, innermost last. Deleting a record clears
  // its slot, so that a read whose event deleted it stores nothing, not even into a record made
  // anew at the same address.
  std::vector<TIEMImageRecord*> readingRecords_;
  std::unique_ptr<TIEBitmap> backBuffer_;
  std::unique_ptr<TIEVirtualImageList> imageList_;  // "ILIST"
  std::unique_ptr<TIEVirtualImageList> cacheList_;  // "ICACHE"
  TImageIO* io_ = nullptr;    // owned (component owner: the grid)
  TImageMIO* mio_ = nullptr;  // owned (component owner: the grid)
  TImageProc* proc_ = nullptr;
  std::unique_ptr<TIEScrollBarParams> hScrollParams_, vScrollParams_;
  std::unique_ptr<vcl::TPicture> wallPaper_;
  std::unique_ptr<vcl::TFont> topTextFont_, bottomTextFont_, infoTextFont_;
  std::unique_ptr<TIEBitmap> thumbnailFrame_, thumbnailFrameSelected_;
  vcl::TRect thumbnailFrameRect_{0, 0, 0, 0};
  TIEMSoftShadow softShadow_;

  // layout
  vcl::TScrollStyle scrollBars_ = vcl::ssBoth;
  double hScale_ = 1.0, vScale_ = 1.0;
  int32_t viewX_ = 0, viewY_ = 0;
  int32_t layoutWidth_ = 0, layoutHeight_ = 0;
  // What the records' places were computed for, and how many were placed.
  struct TGridLayoutKey {
    int32_t columns = -1, thumbWidth = 0, thumbHeight = 0, horizBorder = 0, vertBorder = 0;
    TIEMDisplayMode mode = mdGrid;
    bool operator==(const TGridLayoutKey&) const = default;
  } layoutKey_;
  int32_t laidOutCount_ = 0;
  // The first index added, removed or moved since the last layout.
  int32_t layoutChangedFrom_ = INT32_MAX;
  void LayoutChangedFrom(int32_t index);
  int64_t recordsWalked_ = 0;
  int64_t scrollBarSettings_ = 0;
  int64_t userInterfaceImagePixels_ = 0;
  // The last cell drawn: its size and the height left for its image (0: none yet). A worker
  // makes the picture of a cell never drawn for a cell of this size.
  int32_t lastCellWidth_ = 0, lastCellHeight_ = 0, lastCellImageHeight_ = 0;
  // Records holding an image read from a source, which a paint may give back when far away.
  std::vector<TIEMImageRecord*> sourcedImageHolders_;
  // The place of the index-th cell.
  void CellOrigin(int32_t index, int32_t columns, int32_t& x, int32_t& y, int32_t& row, int32_t& column) const;
  // The indexes a paint has to look at (a few more than are visible); false when every one
  // must be looked at (a single cell, a layout not yet made for these settings).
  bool PaintIndexRange(int32_t& first, int32_t& last);
  // Gives back the images read from a source that lie further than MaintainInvisibleImages
  // (or LookAhead) from the visible run; borrowed and selected images stay.
  void ReleaseFarImages(int32_t firstVisible, int32_t lastVisible);
  bool refreshRunning_ = false;
  // Cells were added since the scroll bars were last set: the next paint sets them.
  bool layoutRefreshPending_ = false;
  // The last cell drawn had no picture to show yet.
  bool cellPictureMissing_ = false;
  bool flatScrollBars_ = false;
  bool scrollBarsAlwaysVisible_ = false;

  // settings
  TIEStoreType storeType_ = ietNormal;
  int32_t thumbWidth_ = 100, thumbHeight_ = 100;
  int32_t horizBorder_ = 4, vertBorder_ = 4;
  int32_t bottomGap_ = 0, upperGap_ = 0, altBottomGap_ = 0, altUpperGap_ = 0;
  TIEMDisplayMode displayMode_ = mdGrid;
  int32_t gridWidth_ = 0;
  int32_t paintLock_ = 0;
  int32_t renderLock_ = 0;
  bool removeCorrupted_ = false, drawImageBackground_ = false;
  TResampleFilter thumbResampleFilter_ = rfFastLinear;
  TResampleFilter thumbDisplayFilter_ = rfNone;
  bool destroying_ = false;
  bool retryPaint_ = false, retryFinishedJobs_ = false;
  TIEMStyle style_ = iemsACD;
  TIESStyle selectionStyle_ = iessAround;
  vcl::TColor thumbsBackground_ = static_cast<vcl::TColor>(0x8000000F);
  int32_t thumbsBorderWidth_ = 0;
  vcl::TColor thumbsBorderColor_ = static_cast<vcl::TColor>(0x8000000F);
  bool thumbsInternalBorder_ = false;
  vcl::TColor thumbsInternalBorderColor_ = 0;
  int32_t thumbnailRoundness_ = 0;
  bool enableAdjustOrientation_ = false, enableLoadEXIFThumbnails_ = true;
  bool enableAlphaChannel_ = true;
  TIEBackgroundStyle backgroundStyle_ = iebsSolid, thumbsBackgroundStyle_ = iebsSolid;
  bool fillThumbnail_ = true, stretchSmallImages_ = true;
  int32_t threadPoolSize_ = 5;
  TIEWallPaperStyle wallPaperStyle_ = iewoNormal;
  bool visibleSelection_ = true;
  int32_t selectionWidth_ = 2, selectionWidthNoFocus_ = 1;
  bool selectionAntialias_ = true;
  vcl::TColor selectionColor_ = 0xFFA0A0;
  vcl::TColor selectionBackColor_ = static_cast<vcl::TColor>(0x8000000D);
  vcl::TColor selectionFontColor_ = static_cast<vcl::TColor>(0x8000000E);
  int32_t mouseInteract_ = mmiSelect, keyInteract_ = mkiMoveSelected;
  int32_t imageCacheSize_ = 10;
  int32_t lastChange_ = 0, changeIndex_ = 0, changeIndex2_ = 0;
  TIETransitionType transitionEffect_ = iettNone;
  int32_t transitionDuration_ = 1000;
  std::unique_ptr<TIEViewTransitions> transitions_;
  bool enableImageCaching_ = true, showText_ = true;
  int32_t maintainInvisibleImages_ = 15, lookAhead_ = 0;
  bool allDisplayed_ = false;
  bool useFileIconOnError_ = true;
  TIEProgressEvent onProgress_;
  vcl::TNotifyEvent onFinishWork_;

  // selection and interaction
  int32_t selectedImage_ = -1;
  TIEBitmap* selectedBitmap_ = nullptr;  // borrowed from "ILIST"
  std::vector<int32_t> multiSelected_;
  bool enableMultiSelect_ = false;
  int32_t multiSelectionOptions_ = 0;
  bool extendSelection_ = false, noToggle_ = false;
  bool userAction_ = false;
  bool ignoreNextPress_ = false;
  int32_t pressX_ = 0, pressY_ = 0, pressViewX_ = 0, pressViewY_ = 0;
  int32_t pressIndex_ = -1, dragIndex_ = -1, lastClicked_ = -1;
  bool pressPending_ = false, rangeDrag_ = false, selectionChanged_ = false;
  // play mode
  bool playing_ = false, inPlayStep_ = false, playLoop_ = true, playTimer_ = false;
  int32_t singleIndex_ = 0;
  TIEMDisplayMode savedDisplayMode_ = mdGrid;
  int32_t savedSelection_ = -1;
  int32_t lastShownFrame_ = -1;

  // loading, all guarded by lock_
  std::deque<TIEMImageRecord*> queue_;
  std::vector<TIEMLoadJob*> jobs_;
  // Finished jobs taken off jobs_ whose results the user-interface thread is storing, in turn;
  // cancelled, as jobs_'s are, when their record goes.
  std::vector<TIEMLoadJob*> handingOver_;
  std::vector<TIEMImageRecord*> lookAheadList_;
  // The records the painter showed or looked ahead at last: the loader thread's view of what
  // is still wanted (it never reads the layout itself).
  std::unordered_set<TIEMImageRecord*> wanted_;
  TIEMLoaderSettings loaderSettings_;
  std::vector<std::unique_ptr<TImageIO>> frameIOs_;
  // The load workers; their list has a lock of its own, which workers take as they start jobs.
  std::vector<TIEMLoadWorker*> workers_;
  vcl::TCriticalSection workersLock_;
  // Stores a program's large pictures; made with the first of them.
  TIEMStoreWorker* storeWorker_ = nullptr;
  // The store the worker is putting in, the grid's lock held: a program's picture that comes
  // meanwhile is handed to it instead of waiting for the lock (both under handOverLock_, under
  // which the worker also takes and lets go of the grid's lock).
  vcl::TCriticalSection handOverLock_;
  TIEMPendingStore* insertingStore_ = nullptr;
  // The user-interface side of ProcessFinishedJobs: a run in progress, and a request that came
  // while it ran.
  bool processingJobs_ = false, processAgain_ = false;
  // A call of HandOverFinishedJobs is queued for the user-interface thread and has not yet run.
  std::atomic<bool> handOverQueued_{false};
};

}  // namespace imaging
