// A test whose image I/O object reads into a bitmap of its own, with the image I/O and the
// acquisition libraries started for it and the acquisition library finished after it.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "imaging/acquire/acquire_startup.h"
#include "imaging/io/image_io.h"
#include "imaging/io/io_startup.h"
#include "imaging/model/ie_bitmap.h"

namespace acquire_test {

class TAcquireIOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    imaging::ImageIOStaticInit();
    imaging::IEAcquireStaticInit();
    io_ = imaging::TImageIO::CreateFromBitmap(&target_);
  }
  void TearDown() override {
    io_.reset();
    imaging::IEAcquireStaticFinalize();
  }
  imaging::TIEBitmap target_;
  std::unique_ptr<imaging::TImageIO> io_;
};

}  // namespace acquire_test
