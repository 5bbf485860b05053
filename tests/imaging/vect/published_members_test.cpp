// The vector view's published members, looked up as form data finds them (the other classes'
// rows are with the program's tests, which link every library but this one).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/vect/image_vect.h"
#include "tests/support/published_members.h"
#include "vcl/classes/typeinfo.h"

TEST(VectPublishedMembers, FormDataFindsEveryMemberOfTheVectorView) {
  vcl::RegisterClass<imaging::TImageVect>();
  const std::vector<std::string> missing = published_members::Unpublished(
      "TImageVect",
      "MUnit FloatDigits FloatPrecision ShareBitmaps ZoomObjectsWidth BitmapResampleFilter ObjUndoLimit ObjAutoUndo "
      "ObjAntialias SelectOnMouseDown ObjGripImage ObjUndoMode OnSelectObject OnUserSelectObject "
      "OnUserDeselectObject OnMeasureHint OnPresentMeasure OnDragLenEnd OnVectorialChanged OnBeforeVectorialChanged "
      "OnNewObject OnObjectMoveResize OnObjectClick OnObjectDblClick OnObjectOver OnTextKeyDown OnActivateTextEdit "
      "OnDeactivateTextEdit OnTextEditCursorMoved OnBeforeDrawObject OnAfterDrawObject "
      // and the view's, inherited
      "OnTransitionStop OnTransitionStep OnTransitionPaint WallPaper OnDrawLayerBox OnDrawLayerGrip");
  EXPECT_TRUE(missing.empty()) << "TImageVect does not publish:" << published_members::Listed(missing);
}
