// The platform's and the standard library's headers that most units of the libraries include.
// Every unit read them again, a second or so of its compile; the build compiles them once
// and each library's units take the result (cmake/Mergeon.cmake). A unit still includes what it uses.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "vcl/runtime/win.h"
