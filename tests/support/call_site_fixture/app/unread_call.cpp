// A call of the helpers whose event stands on the next line, which the table's scan cannot key:
// tests/handler_call_sites_test.py must name it (the test handler_call_sites_reads_every_helper_call).
#include "vcl/runtime/events.h"

namespace call_site_fixture {

struct TFixture {
  vcl::TEventSlot<void(TFixture* sender)> OnChange;
  void Changed() {
    vcl::FireEvent(
        OnChange, this);
  }
};

}  // namespace call_site_fixture
