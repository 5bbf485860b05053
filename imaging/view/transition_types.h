// The kinds of transition a player can run and the timing curves a run's step follows. They
// sit with the views, which publish a transition type (the grid's TransitionEffect), under the
// transitions library that draws them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

// Every transition type in order, each as X(name): one list for the enumeration and its names.
// 0 is no transition; 1 to 30 and 188 are drawn by the player itself (transition_frames.h),
// 31 to 187 by the procedures of the effect table (transition_effect_table.h).
#define IE_TRANSITION_TYPES(X) \
  X(iettNone) \
  X(iettCrossDissolve) X(iettFadeOut) X(iettFadeIn) X(iettFadeOutIn) \
  X(iettLeftRight1) X(iettLeftRight2) X(iettRightLeft1) X(iettRightLeft2) \
  X(iettUpDown1) X(iettUpDown2) X(iettDownUp1) X(iettDownUp2) \
  X(iettFromUpLeft) X(iettFromUpRight) X(iettFromBottomLeft) X(iettFromBottomRight) \
  X(iettMoveLeftRight1) X(iettMoveLeftRight2) X(iettMoveRightLeft1) X(iettMoveRightLeft2) \
  X(iettMoveUpDown1) X(iettMoveUpDown2) X(iettMoveDownUp1) X(iettMoveDownUp2) \
  X(iettRandomPoints) X(iettRandomBoxes) X(iettCenter1) X(iettCenter2) X(iettCenterZoom1) X(iettCenterZoom2) \
  X(iettExpandFromLeft) X(iettExpandFromRight) X(iettExpandFromTop) X(iettExpandFromBottom) \
  X(iettExpandFromTopLeft) X(iettExpandFromTopRight) X(iettExpandFromBottomLeft) X(iettExpandFromBottomRight) \
  X(iettExpandInFromLeft) X(iettExpandInFromRight) X(iettExpandInFromTop) X(iettExpandInFromBottom) \
  X(iettExpandInToVerticalCenter) X(iettExpandInToHorizon) X(iettExpandInFromSides) X(iettExpandInFromTopAndBottom) \
  X(iettExpandOutFromHorizon) X(iettExpandOutFromVerticalCenter) \
  X(iettWipeFromTopLeft) X(iettWipeFromTopRight) X(iettWipeFromBottomLeft) X(iettWipeFromBottomRight) \
  X(iettWipeInFromTopAndBottom) X(iettWipeFromHorizon) X(iettWipeInFromSides) X(iettWipeOutFromVerticalCenter) \
  X(iettBuildUpFromLeft) X(iettBuildUpFromRight) X(iettBuildUpFromTop) X(iettBuildUpFromBottom) \
  X(iettUnrollFromLeft) X(iettUnrollFromRight) X(iettUnrollFromTop) X(iettUnrollFromBottom) \
  X(iettSlideInFromLeft) X(iettSlideInFromRight) X(iettSlideInFromTop) X(iettSlideInFromBottom) \
  X(iettShrinkToTopLeft) X(iettShrinkToTopRight) X(iettShrinkToBottomLeft) X(iettShrinkToBottomRight) \
  X(iettShrinkToCenter) \
  X(iettQuartersWipeInToCenter) X(iettQuartersExpandToCenter) X(iettQuartersSlideInToCenter) \
  X(iettCurvedWipeFromLeft) X(iettCurvedWipeFromRight) X(iettCurvedWipeFromTop) X(iettCurvedWipeFromBottom) \
  X(iettCurvedWipeFromTopLeft) X(iettCurvedWipeFromTopRight) X(iettCurvedWipeFromBottomLeft) \
  X(iettCurvedWipeFromBottomRight) \
  X(iettBarsInFromLeft) X(iettBarsInFromRight) X(iettBarsFromTop) X(iettBarsFromBottom) \
  X(iettBarsLeftThenRight) X(iettBarsRightThenLeft) X(iettBarsTopThenBottom) X(iettBarsBottomThenTop) \
  X(iettBarsFrombothSides) X(iettBarsFromTopAndBottom) \
  X(iettShreddedFromLeft) X(iettShreddedFromRight) X(iettShreddedFromTop) X(iettShreddedFromBottom) \
  X(iettShreddedFromTopAndLeft) X(iettShreddedFromTopAndRight) X(iettShreddedFromBottomAndLeft) \
  X(iettShreddedFromBottomAndRight) X(iettShreddedFromHorizonAndLeft) X(iettShreddedFromHorizonAndRight) \
  X(iettShreddedFromTopAndVerticalCenter) X(iettShreddedFromBottomAndVerticalCenter) \
  X(iettShreddedFromCenter) X(iettShreddedToCenter) X(iettShreddedInToHorizon) X(iettShreddedInToVerticalCenter) \
  X(iettShreddedOutFromHorizon) X(iettShreddedOutFromVerticalCenter) \
  X(iettExpandingRectangles) X(iettExpandingTriangles) X(iettExpandingCircles) X(iettExpandingDiamonds) \
  X(iettCircularWipeFromCenter) X(iettCircularWipeToCenter) \
  X(iettCrisscrossWipeFromTopLeft) X(iettCrisscrossWipeFromTopRight) X(iettCrisscrossWipeFromBottomLeft) \
  X(iettCrisscrossWipeFromBottomRight) X(iettCrisscrossWipeBounceFromTopLeft) \
  X(iettCrisscrossWipeBounceFromTopRight) X(iettCrisscrossWipeBounceFromBottomLeft) \
  X(iettCrisscrossWipeBounceFromBottomRight) X(iettCrisscrossWipeFromLeftRightAndTop) \
  X(iettCrisscrossWipeFromLeftRightAndBottom) X(iettCrisscrossWipeFromLeftTopAndBottom) \
  X(iettCrisscrossWipeFromTopLeftRightAndBottom) X(iettCrisscrossWipeFromRightTopAndBottom) \
  X(iettCrisscrossWipeFromBottomLeftTopRight) \
  X(iettWipeDiagonalFromTopLeft) X(iettWipeDiagonalFromTopRight) X(iettWipeDiagonalFromBottomLeft) \
  X(iettWipeDiagonalFromBottomRight) X(iettDiagonalSweepClockwise) X(iettDiagonalSweepCounterClockwise) \
  X(iettSweepClockwise) X(iettSweepCounterClockwise) \
  X(iettStarburstClockwiseFromCenter) X(iettStarburstCounterClockwiseFromCenter) \
  X(iettRotationalRectangle) X(iettRotationalRectangleCounterClockwise) \
  X(iettRotationalStar) X(iettRotationalStarCounterClockwise) \
  X(iettSpeckledWipeFromLeft) X(iettSpeckledWipeFromRight) X(iettSpeckledWipeFromTop) X(iettSpeckledWipeFromBottom) \
  X(iettPushLeftAndSlideOut) X(iettPushRightAndSlideOut) X(iettPushUpAndSlideOut) X(iettPushDownAndSlideOut) \
  X(iettPushAndSqueezeLeft) X(iettPushAndSqueezeRight) X(iettPushAndSqueezeUp) X(iettPushAndSqueezeDown) \
  X(iettHorizontalBlinds) X(iettVerticalBlinds) \
  X(iettUnevenBlindsFromLeft) X(iettUnevenBlindsFromRight) X(iettUnevenBlindsFromTop) X(iettUnevenBlindsFromBottom) \
  X(iettRectanglesFromTheLeft) X(iettRectanglesFromTheRight) X(iettRectanglesFromTheTop) \
  X(iettRectanglesFromTheBottom) \
  X(iettSpirallingRectangleClockwise) X(iettSpirallingRectangleCounterClockwise) \
  X(iettArrowWipeFromLeft) X(iettArrowWipeFromRight) X(iettArrowWipeFromTop) X(iettArrowWipeFromBottom) \
  X(iettHorizontalBowTieWipe) X(iettVerticalBowTieWipe) \
  X(iettDiagonalCrossFromCenter) X(iettDiagonalCrossToCenter) \
  X(iettZigzagWipeFromHorizon) X(iettZigzagWipeFromVerticalCenter) \
  X(iettDiamondWipeFromCenter) X(iettDiamondWipeToCenter) X(iettDiagonalBoxWipe) \
  X(iettTriangularWipeEffect) X(iettRandomBigBoxesEffect) X(iettPageFlipEffect) X(iettPageFlipEffect2) \
  X(iettPanZoom)

// Each X(name) expands to `name,`, so the enumerators take consecutive values from 0 in list
// order. TransitionTypeNames expands the same list, so a name's index always matches its value.
// Moving, inserting or dropping an entry renumbers every later type. That shifts any value already
// stored in form data, and it moves the split between types the player draws and types the effect
// table draws.
#define IE_TRANSITION_TYPE_VALUE(name) name,
// The underlying type is uint8_t. The list ends at 188, so it has 189 entries. An entry whose
// value passed 255 would not fit the type and would not compile.
enum TIETransitionType : uint8_t { IE_TRANSITION_TYPES(IE_TRANSITION_TYPE_VALUE) };
#undef IE_TRANSITION_TYPE_VALUE
// Pins the values the list's comment relies on. 30 ends the run the player draws, 76 marks a point
// inside the effect table's run, 187 ends the table's run and 188 is the last type. An entry added
// or removed before any of these fails the build, rather than quietly shifting the types the rest
// of the program picks by number.
static_assert(iettCenterZoom2 == 30 && iettQuartersSlideInToCenter == 76 && iettPageFlipEffect2 == 187 &&
              iettPanZoom == 188);

// The names of the transition types, by value ("iettNone" .. "iettPanZoom"), as form data
// writes them.
const std::vector<std::string>& TransitionTypeNames();

// How the step of a run follows the elapsed time.
enum TIETransitionCurve : uint8_t { tcLinear = 0, tcExponential = 1, tcLogarithmic = 2 };

// Steps run from 0 (the source picture) to this value (the run has reached its end).
constexpr int32_t TransitionStepMax = 1024;

}  // namespace imaging
