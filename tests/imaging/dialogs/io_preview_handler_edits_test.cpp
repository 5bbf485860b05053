// The parameters preview dialog's handler, asked for through a view's I/O object, that changes
// the view's picture: every edit the table of handler call sites lists for that call. The edit
// is kept, and no dialog is shown over a picture that is not the one it was given (a removed
// layer took that picture along).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/dialogs/io_previews.h"
#include "imaging/io/image_io.h"
#include "imaging/io/io_startup.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/proc/image_proc.h"
#include "imaging/view/image_view.h"
#include "tests/support/handler_edit_table.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/timer.h"

using namespace imaging;

namespace {

struct TPreviewViewState {
  int32_t width = 0, height = 0, layers = 0, current = 0;
  bool operator==(const TPreviewViewState&) const = default;
};

TPreviewViewState PreviewViewState(TImageView* view) {
  return {view->GetIEBitmap()->Width(), view->GetIEBitmap()->Height(), view->LayersCount(), view->LayersCurrent()};
}

std::vector<std::string> PreviewDialogEdits() {
  for (const handler_edits::TEditRow& row : handler_edits::RowsWithEdits(__FILE__))
    if (row.file == "imaging/dialogs/io_previews.cpp" && row.function == "ShowPreviewsDialog" &&
        row.event == "OnIOPreview")
      return row.edits;
  return {};
}

}  // namespace

TEST(PreviewsDialogHandlerEdits, TheEditIsKeptAndNoDialogShowsAPictureThatChanged) {
  ImageIOStaticInit();
  RegisterPreviewsDialog();
  std::vector<std::string> errors;
  vcl::Application->OnException = [&](vcl::TObject*, vcl::Exception* e) { errors.push_back(e->Message()); };
  const std::vector<std::string> edits = PreviewDialogEdits();
  ASSERT_FALSE(edits.empty()) << "the table lists no edits for the dialog's handler";
  for (const std::string& edit : edits) {
    SCOPED_TRACE(edit);
    auto owner = std::make_unique<vcl::TForm>(nullptr);
    auto* view = new TImageView(owner.get());
    view->SetParent(owner.get());
    view->AddLayer();
    TIEBitmap* picture = view->GetIEBitmap();
    picture->Allocate(48, 32, ie24RGB);
    picture->Fill(90);
    view->Update();
    TImageIO* io = view->GetIO();
    // A dialog shown is counted and cancelled, so that the test ends instead of waiting.
    int32_t shown = 0;
    vcl::TForm* dialog = nullptr;
    std::shared_ptr<const bool> dialogAlive;
    vcl::TTimer timer(nullptr);
    timer.SetInterval(10);
    timer.OnTimer = [&](vcl::TObject*) {
      if (!dialogAlive || !*dialogAlive || !dialog->FormState().Contains(vcl::fsModal)) return;
      ++shown;
      dialog->SetModalResult(vcl::mrCancel);
    };
    bool edited = false;
    TPreviewViewState left;
    io->OnIOPreview = [&](vcl::TObject*, vcl::TForm* form) {
      dialog = form;
      dialogAlive = form->AliveFlag();
      edited = true;
      if (edit == "replace the picture") {
        TIEBitmap other(31, 17, ie24RGB);
        other.Fill(200);
        view->GetIEBitmap()->Assign(&other);
        view->Update();
      } else if (edit == "resample") {
        view->GetProc()->Resample(7, 5, rfTriangle);
      } else if (edit == "remove the current layer") {
        view->RemoveLayer(view->LayersCurrent());
      } else {
        ADD_FAILURE() << "the test makes no edit \"" << edit << "\": teach it, or fix the table";
      }
      left = PreviewViewState(view);
    };
    EXPECT_FALSE(io->DoPreviews(4));
    vcl::Application->ProcessMessages();
    EXPECT_TRUE(edited);
    EXPECT_EQ(shown, 0) << "a dialog was shown over a picture the handler changed";
    EXPECT_EQ(PreviewViewState(view), left);
    // The object goes on with the picture the view holds now.
    EXPECT_EQ(io->IEBitmap(), view->GetIEBitmap());
    io->OnIOPreview = nullptr;
  }
  vcl::Application->OnException = nullptr;
  EXPECT_TRUE(errors.empty()) << errors.front();
}
