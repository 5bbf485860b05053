// A field that shows a colour and opens a chooser for it: a Tab stop whose focus shows as a
// frame inside its edge, opened by a click, Space or Enter.
#pragma once

#include "vcl/stdctrls/extctrls.h"

namespace imaging {

class TColourField : public vcl::TPanel {
  VCL_CLASS(TColourField, vcl::TPanel)
  explicit TColourField(vcl::TComponent* owner);

  void Dispatch(vcl::TMessage& message) override;

 protected:
  void Paint() override;
  void KeyDown(WORD& key, vcl::TShiftState shift) override;
};

}  // namespace imaging
