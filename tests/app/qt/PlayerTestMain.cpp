// The window tests share one QApplication, as a real program has.
#include "moviehost/MovieHost.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ldk::PrepareMovieHost();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
