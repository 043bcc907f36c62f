/*
 * Exports the icons into a temporary folder and compares them with what the artwork code draws
 * directly. The Exported fixture runs write_icons before each of its tests; ExportedSize repeats
 * its checks for each entry of png_sizes_px, the PNG by exact pixels and the SVG by mean channel
 * difference after rendering. A separate test puts a file where the theme folder should be and
 * expects an error that names the path.
 */
#include "tools/iconexport/icon_export.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "testing/desktop/application.h"
#include "testing/support/temp_folder.h"
#include "ui/artwork/artwork.h"

namespace tools::iconexport {
namespace {

namespace fs = std::filesystem;

// gtest owns the environment and sets it up before the first test. It has to be registered before
// the tests start, which an initialiser at namespace scope ensures.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(
    new desktop::OffscreenApplicationEnvironment<QGuiApplication>("tools_iconexport_tests"));

const std::string icon_name = "org.example.Icon";

// The mean difference of two images per channel, premultiplied, in 0..255.
double mean_difference(const QImage& a, const QImage& b) {
  // Premultiplying turns fully transparent pixels into zeros, so colours hidden under them do not
  // count. The loops follow the size of a, so b must be at least as large.
  const QImage left = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage right = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  double sum = 0;
  for (int y = 0; y < left.height(); ++y) {
    for (int x = 0; x < left.width(); ++x) {
      const QRgb p = left.pixel(x, y);
      const QRgb q = right.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
             std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
    }
  }
  // Four channels a pixel: one channel off by 255 everywhere gives 255 / 4 = 63.75.
  return sum / (4.0 * left.width() * left.height());
}

QImage render_svg(const QByteArray& svg, int size_px) {
  QSvgRenderer renderer(svg);
  QImage image(size_px, size_px, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, which would show wherever the SVG paints nothing.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter);
  return image;
}

class Exported : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
    // exported files.
    ASSERT_FALSE(folder_.path().empty());
    ASSERT_EQ(write_icons(folder_.path(), icon_name), "");
  }
  support::TempFolder folder_{"iconexport"};
};

TEST_F(Exported, WritesExactlyTheListedFiles) {
  // A set, because the directory walk gives its entries in no fixed order.
  std::set<fs::path> written;
  for (const auto& entry : fs::recursive_directory_iterator(folder_.path())) {
    if (!entry.is_directory()) written.insert(fs::relative(entry.path(), folder_.path()));
  }
  const std::set<fs::path> expected = {
      "16x16/apps/org.example.Icon.png", "32x32/apps/org.example.Icon.png",
      "48x48/apps/org.example.Icon.png", "scalable/apps/org.example.Icon.svg"};
  EXPECT_EQ(written, expected);
  const std::vector<fs::path> listed = icon_files(icon_name);
  EXPECT_EQ(std::set<fs::path>(listed.begin(), listed.end()), expected);
}

class ExportedSize : public Exported, public testing::WithParamInterface<int> {};

TEST_P(ExportedSize, PngIsTheWindowIconPixelForPixel) {
  const int size_px = GetParam();
  const std::string size = std::to_string(size_px);
  const fs::path file = folder_.path() / (size + "x" + size) / "apps" / (icon_name + ".png");
  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(file.string()), "PNG")) << file;
  EXPECT_EQ(image.size(), QSize(size_px, size_px));
  EXPECT_TRUE(image.hasAlphaChannel());
  // QImage equality compares the format too, and a loaded PNG need not have the format of the
  // drawn image, so both sides are converted.
  EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32),
            ui::artwork::window_icon_image(size_px).convertToFormat(QImage::Format_ARGB32));
}

TEST_P(ExportedSize, SvgRendersLikeTheWindowIcon) {
  const int size_px = GetParam();
  std::ifstream in(folder_.path() / "scalable" / "apps" / (icon_name + ".svg"), std::ios::binary);
  const QByteArray svg = QByteArray::fromStdString(
      std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  QSvgRenderer renderer(svg);
  ASSERT_TRUE(renderer.isValid());
  EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, svg_size_units, svg_size_units));

  // Through Qt's own rasterizer the SVG gives back the raster icon up to the rounding of its
  // coordinates (here exactly); another picture differs everywhere.
  const QImage rendered = render_svg(svg, size_px);
  EXPECT_LT(mean_difference(rendered, ui::artwork::window_icon_image(size_px)), 0.5);
  // The lower bound shows that the measure does tell two pictures apart at this size, which gives
  // the small value above its meaning.
  EXPECT_GT(mean_difference(rendered, ui::artwork::banner_pointer_image(size_px)), 30.0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ExportedSize, testing::ValuesIn(png_sizes_px),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Px" + std::to_string(info.param);
                         });

TEST(WriteIcons, NamesTheFileItCannotWrite) {
  support::TempFolder folder{"iconexport"};
  ASSERT_FALSE(folder.path().empty());
  const fs::path blocker = folder.path() / "theme";
  // The temporary stream closes at the end of this statement, so the blocking file is complete
  // before write_icons runs.
  std::ofstream(blocker) << "a file where the theme folder should be";
  const std::string error = write_icons(blocker, icon_name);
  // The first size is 16, so making theme/16x16/apps fails and the error begins with that folder,
  // which contains the text looked for.
  EXPECT_NE(error.find((blocker / "16x16").string()), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(blocker / "16x16"));
}

}  // namespace
}  // namespace tools::iconexport
