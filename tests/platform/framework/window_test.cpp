// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: placement with its move and size notifications, rectangles, icons and painting,
// the progress bar.
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QImage>
#include <QImageReader>
#include <QProgressBar>
#include <QWidget>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "framework_fixture.h"
#include "platform/framework/dialog_template.h"
#include "platform/framework/icon.h"
#include "platform/framework/progress_bar.h"

namespace {

using framework_test::FrameworkTest;
using framework_test::kPanelTemplate;
using framework_test::kProgressId;

struct Notification {
  std::string what;
  int a = 0;
  int b = 0;
  int c = 0;
  bool operator==(const Notification&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Notification& n) {
  return os << n.what << "(" << n.a << ", " << n.b << ", " << n.c << ")";
}

class NotifiedPanel : public win::CDialog {
 public:
  NotifiedPanel() : CDialog(kPanelTemplate) {}
  std::vector<Notification> notifications;
  win::HICON drag_icon = nullptr;
  win::HICON painted_icon = nullptr;
  win::CProgressCtrl progress;

  void DoDataExchange(win::CDataExchange* dx) override {
    CDialog::DoDataExchange(dx);
    win::DDX_Control(dx, kProgressId, progress);
  }

 protected:
  void OnMove(int x, int y) override {
    Default();
    notifications.push_back({"move", x, y, 0});
  }
  void OnSize(unsigned type, int cx, int cy) override {
    Default();
    notifications.push_back({"size", static_cast<int>(type), cx, cy});
  }
  win::HICON OnQueryDragIcon() override { return drag_icon; }
  void OnPaint() override {
    if (!painted_icon) {
      CDialog::OnPaint();
      return;
    }
    win::CPaintDC dc(this);
    SendMessageA(win::WM_ICONERASEBKGND, dc.GetSafeHdc(), 0);
    dc.DrawIcon(10, 20, painted_icon);
  }
};

class WindowPlacement : public FrameworkTest {};

TEST_F(WindowPlacement, SetWindowPosPlacesTheOuterCornerAndReportsTheClientCorner) {
  NotifiedPanel panel;
  ASSERT_TRUE(panel.Create());
  win::RECT outer;
  panel.GetWindowRect(&outer);
  const QWidget* w = panel.widget();
  const QPoint frame_offset = w->geometry().topLeft() - w->frameGeometry().topLeft();
  panel.notifications.clear();

  ASSERT_TRUE(panel.SetWindowPos(nullptr, 100, 200, outer.Width(), outer.Height(), 0));
  // The notification arrives during the call, with the client area's corner.
  EXPECT_EQ(
      panel.notifications,
      (std::vector<Notification>{{"move", 100 + frame_offset.x(), 200 + frame_offset.y(), 0}}));
  win::RECT moved;
  panel.GetWindowRect(&moved);
  EXPECT_EQ(moved, (win::RECT{100, 200, 100 + outer.Width(), 200 + outer.Height()}));
  win::RECT client;
  panel.GetClientRect(&client);
  EXPECT_EQ(client, (win::RECT{0, 0, 534, 301}));

  panel.notifications.clear();
  panel.SetWindowPos(nullptr, 100, 200, outer.Width(), outer.Height(), 0);
  EXPECT_TRUE(panel.notifications.empty()) << "no move, no notification";
}

// Places itself from its initialisation, before its window is shown.
class SelfPlacingDialog : public win::CDialog {
 public:
  SelfPlacingDialog() : CDialog(kPanelTemplate) {}
  std::vector<Notification> during_init;

 protected:
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    win::RECT outer;
    GetWindowRect(&outer);
    moves_.clear();
    SetWindowPos(nullptr, 100, 200, outer.Width(), outer.Height(), 0);
    during_init = moves_;
    return true;
  }
  void OnMove(int x, int y) override { moves_.push_back({"move", x, y, 0}); }

 private:
  std::vector<Notification> moves_;
};

TEST_F(WindowPlacement, PlacingFromTheInitialisationNotifiesAtOnce) {
  SelfPlacingDialog dialog;
  ASSERT_TRUE(dialog.Create());
  const QWidget* w = dialog.widget();
  EXPECT_EQ(dialog.during_init,
            (std::vector<Notification>{{"move", w->geometry().x(), w->geometry().y(), 0}}));
  EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(100, 200));
}

TEST_F(WindowPlacement, NegativePositionsArriveAsSignedValues) {
  NotifiedPanel panel;
  ASSERT_TRUE(panel.Create());
  panel.notifications.clear();
  panel.SendMessageA(win::WM_MOVE, 0, win::MAKELPARAM(-32000, -5));
  EXPECT_EQ(panel.notifications, (std::vector<Notification>{{"move", -32000, -5, 0}}));
}

TEST_F(WindowPlacement, MinimiseMaximiseAndRestoreSendMoveThenSize) {
  NotifiedPanel panel;
  ASSERT_TRUE(panel.Create());
  QWidget* w = panel.widget();
  const QPoint client = w->geometry().topLeft();
  panel.notifications.clear();

  w->showMinimized();
  EXPECT_TRUE(panel.IsIconic());
  w->showNormal();
  EXPECT_FALSE(panel.IsIconic());
  w->setWindowState(Qt::WindowMaximized);
  const std::vector<Notification> expected{
      {"move", client.x(), client.y(), 0},
      {"size", win::SIZE_MINIMIZED, 0, 0},
      {"move", client.x(), client.y(), 0},
      {"size", win::SIZE_RESTORED, 534, 301},
      {"move", client.x(), client.y(), 0},
      {"size", win::SIZE_MAXIMIZED, 534, 301},
      // The template has no maximise box and the handler left the window maximised: the
      // framework gives it back its normal state.
      {"move", client.x(), client.y(), 0},
      {"size", win::SIZE_RESTORED, 534, 301},
  };
  EXPECT_EQ(panel.notifications, expected);
  EXPECT_EQ(w->windowState(), Qt::WindowNoState);
}

TEST_F(WindowPlacement, CloseRequestOfAModelessDialogGoesThroughOnClose) {
  NotifiedPanel panel;
  ASSERT_TRUE(panel.Create());
  panel.widget()->close();
  EXPECT_TRUE(panel.HasWindow());
  EXPECT_FALSE(panel.IsWindowVisible());
}

class IconsAndPainting : public FrameworkTest {};

// An icon file of one image with a palette: the colour of each pixel an index into `colours`
// (all of them written to the file when `colours_used` is 0), the pixels with `clear` set
// transparent by the mask.
std::vector<std::uint8_t> PaletteIcon(int width, int height, int bits, std::uint32_t colours_used,
                                      const std::function<unsigned(int, int)>& colour,
                                      const std::function<bool(int, int)>& clear) {
  std::vector<std::uint8_t> out;
  const auto put = [&out](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  const std::uint32_t palette = colours_used ? colours_used : 1u << bits;
  const int colour_stride = (width * bits + 31) / 32 * 4;
  const int mask_stride = (width + 31) / 32 * 4;
  const auto image_size =
      static_cast<std::uint32_t>(40 + 4 * palette + (colour_stride + mask_stride) * height);
  put(0, 2), put(1, 2), put(1, 2);
  put(static_cast<std::uint32_t>(width & 0xFF), 1),
      put(static_cast<std::uint32_t>(height & 0xFF), 1);
  put(bits < 8 ? 1u << bits : 0, 1), put(0, 1), put(1, 2), put(static_cast<std::uint32_t>(bits), 2);
  put(image_size, 4), put(6 + 16, 4);
  put(40, 4), put(static_cast<std::uint32_t>(width), 4),
      put(static_cast<std::uint32_t>(2 * height), 4);
  put(1, 2), put(static_cast<std::uint32_t>(bits), 2), put(0, 4), put(0, 4), put(0, 4), put(0, 4);
  put(colours_used, 4), put(0, 4);
  for (std::uint32_t i = 0; i < palette; ++i) put(0x00102030u * (i + 1) ^ (i * 0x00050B11u), 4);
  for (int row = height - 1; row >= 0; --row) {
    std::vector<std::uint8_t> line(static_cast<std::size_t>(colour_stride));
    for (int x = 0; x < width; ++x) {
      const int bit = x * bits;
      line[static_cast<std::size_t>(bit / 8)] |=
          static_cast<std::uint8_t>(colour(x, row) << (8 - bits - bit % 8));
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  for (int row = height - 1; row >= 0; --row) {
    std::vector<std::uint8_t> line(static_cast<std::size_t>(mask_stride));
    for (int x = 0; x < width; ++x)
      if (clear(x, row))
        line[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

// `bytes` as Qt's own reader of `format` ("ico", "bmp") reads them.
QImage ReadByQt(const std::vector<std::uint8_t>& bytes, const char* format) {
  QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<qsizetype>(bytes.size()));
  QBuffer device(&data);
  device.open(QIODevice::ReadOnly);
  return QImageReader(&device, format).read();
}

// Icons are read without Qt's reader for them (a plug-in, loaded at the start only for them),
// and read as it reads them: every colour depth with a palette, rows padded to four bytes, the
// mask's transparency. Other kinds are left to that reader.
TEST(ResourceIcons, AreReadAsQtsIconReaderReadsThem) {
  const auto diagonal = [](int x, int y) { return (x + 2 * y) % 5 == 0; };
  struct Case {
    int width, height, bits;
    std::uint32_t colours_used;
  } cases[] = {{32, 32, 4, 0}, {32, 32, 4, 16},  {16, 16, 1, 0}, {33, 7, 8, 0},
               {5, 3, 4, 9},   {48, 48, 8, 200}, {1, 1, 1, 2}};
  for (const Case& c : cases) {
    const unsigned colours = c.colours_used ? c.colours_used : 1u << c.bits;
    const std::vector<std::uint8_t> bytes = PaletteIcon(
        c.width, c.height, c.bits, c.colours_used,
        [&](int x, int y) { return static_cast<unsigned>(x * 7 + y * 3) % colours; }, diagonal);
    const QImage own = win::ReadPaletteIcon(bytes);
    const QImage qt = ReadByQt(bytes, "ico");
    ASSERT_FALSE(own.isNull()) << c.width << "x" << c.height << "x" << c.bits;
    ASSERT_FALSE(qt.isNull());
    EXPECT_EQ(own.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              qt.convertToFormat(QImage::Format_ARGB32_Premultiplied))
        << c.width << "x" << c.height << "x" << c.bits;
  }

  const win::ImageResource* program = win::FindImageResource(129);
  ASSERT_NE(program, nullptr);
  const std::vector<std::uint8_t> program_bytes(program->bytes.begin(), program->bytes.end());
  EXPECT_EQ(
      win::ReadPaletteIcon(program->bytes).convertToFormat(QImage::Format_ARGB32_Premultiplied),
      ReadByQt(program_bytes, "ico").convertToFormat(QImage::Format_ARGB32_Premultiplied));
  const win::HICON icon = win::LoadResourceIcon(129);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
            ReadByQt(program_bytes, "ico").convertToFormat(QImage::Format_ARGB32_Premultiplied));

  // A true-colour icon, a cut-off file, no icon at all: for Qt's reader.
  std::vector<std::uint8_t> true_colour = PaletteIcon(
      4, 4, 8, 0, [](int, int) { return 0u; }, [](int, int) { return false; });
  true_colour[6 + 16 + 14] = 24;
  EXPECT_TRUE(win::ReadPaletteIcon(true_colour).isNull());
  std::vector<std::uint8_t> cut = PaletteIcon(
      32, 32, 4, 0, [](int, int) { return 1u; }, diagonal);
  cut.resize(cut.size() - 1);
  EXPECT_TRUE(win::ReadPaletteIcon(cut).isNull());
  EXPECT_TRUE(win::ReadPaletteIcon({}).isNull());
  const win::ImageResource* bitmap = win::FindImageResource(132);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_TRUE(win::ReadPaletteIcon(bitmap->bytes).isNull());
}

// A bitmap file of one image with a palette, as PaletteIcon makes the icon's: rows from the
// bottom up, or from the top down when `top_down` (a negative height).
std::vector<std::uint8_t> PaletteBitmap(int width, int height, int bits, std::uint32_t colours_used,
                                        bool top_down,
                                        const std::function<unsigned(int, int)>& colour) {
  // The icon's image without its file header and mask, behind a bitmap's file header.
  const std::vector<std::uint8_t> icon =
      PaletteIcon(width, height, bits, colours_used, colour, [](int, int) { return false; });
  const std::uint32_t palette = colours_used ? colours_used : 1u << bits;
  const auto rows_at = static_cast<std::uint32_t>(14 + 40 + 4 * palette);
  const auto colour_bytes = static_cast<std::size_t>((width * bits + 31) / 32 * 4 * height);
  std::vector<std::uint8_t> out = {'B', 'M'};
  const auto put = [&out](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  put(static_cast<std::uint32_t>(rows_at + colour_bytes)), put(0), put(rows_at);
  const std::size_t dib = 6 + 16;
  out.insert(out.end(), icon.begin() + dib, icon.begin() + dib + 40 + 4 * palette + colour_bytes);
  // The info header's height counts the rows alone.
  const std::uint32_t rows_high =
      top_down ? static_cast<std::uint32_t>(-height) : static_cast<std::uint32_t>(height);
  for (int i = 0; i < 4; ++i) out[14 + 8 + i] = static_cast<std::uint8_t>(rows_high >> (8 * i));
  if (top_down) {
    // Rows as they are to be read, from the top down.
    const std::size_t stride = static_cast<std::size_t>((width * bits + 31) / 32 * 4);
    std::vector<std::uint8_t> rows(out.begin() + rows_at, out.end());
    for (int y = 0; y < height; ++y)
      std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(stride * (height - 1 - y)), stride,
                  out.begin() + rows_at + static_cast<std::ptrdiff_t>(stride * y));
  }
  return out;
}

// Bitmaps too are read as Qt reads them (it would look through every image plug-in first) and
// show as Qt's do: each palette depth, padded rows, a partly used palette (whose missing colours
// show black), and rows kept from the top down.
TEST(ResourceBitmaps, AreReadAsQtsBitmapReaderReadsThem) {
  struct Case {
    int width, height, bits;
    std::uint32_t colours_used;
    bool top_down;
  } cases[] = {{75, 75, 4, 0, false}, {64, 64, 4, 16, false}, {9, 5, 1, 0, false},
               {33, 7, 8, 0, true},   {5, 3, 4, 9, false},    {17, 4, 8, 40, true}};
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = PaletteBitmap(
        c.width, c.height, c.bits, c.colours_used, c.top_down,
        [&](int x, int y) { return static_cast<unsigned>(x * 7 + y * 3) % (1u << c.bits); });
    const QImage own = win::ReadPaletteBitmap(bytes);
    const QImage qt = ReadByQt(bytes, "bmp");
    ASSERT_FALSE(own.isNull()) << c.width << "x" << c.height << "x" << c.bits;
    ASSERT_FALSE(qt.isNull());
    // As the program shows them: as pixmaps.
    EXPECT_EQ(QPixmap::fromImage(own).toImage(), QPixmap::fromImage(qt).toImage())
        << c.width << "x" << c.height << "x" << c.bits;
  }
  // The panel's picture and the busy window's.
  for (const int id : {132, 138}) {
    const win::ImageResource* bitmap = win::FindImageResource(id);
    ASSERT_NE(bitmap, nullptr);
    const std::vector<std::uint8_t> bytes(bitmap->bytes.begin(), bitmap->bytes.end());
    EXPECT_EQ(win::LoadResourceBitmap(id).toImage(),
              QPixmap::fromImage(ReadByQt(bytes, "bmp")).toImage())
        << id;
  }
  // A true-colour bitmap, a cut-off file, an icon: for Qt's readers.
  std::vector<std::uint8_t> true_colour =
      PaletteBitmap(4, 4, 8, 0, false, [](int, int) { return 0u; });
  true_colour[14 + 14] = 24;
  EXPECT_TRUE(win::ReadPaletteBitmap(true_colour).isNull());
  std::vector<std::uint8_t> cut = PaletteBitmap(32, 32, 4, 0, false, [](int, int) { return 1u; });
  cut.resize(cut.size() - 1);
  EXPECT_TRUE(win::ReadPaletteBitmap(cut).isNull());
  const win::ImageResource* icon = win::FindImageResource(129);
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(win::ReadPaletteBitmap(icon->bytes).isNull());
}

TEST_F(IconsAndPainting, ProgramIconIsSharedAndThirtyTwoPixelsSquare) {
  win::CWinApp app;
  const win::HICON icon = app.LoadIconA(129);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(app.LoadIconA(129), icon);
  EXPECT_EQ(app.LoadIconA(4711), nullptr);
  EXPECT_EQ(win::GetSystemMetrics(win::SM_CXICON), 32);
  EXPECT_EQ(win::GetSystemMetrics(win::SM_CYICON), 32);
}

TEST_F(IconsAndPainting, WindowIconAndDragIcon) {
  win::CWinApp app;
  NotifiedPanel panel;
  ASSERT_TRUE(panel.Create());
  panel.drag_icon = app.LoadIconA(129);
  EXPECT_EQ(panel.SetIcon(panel.drag_icon, true), nullptr);
  EXPECT_EQ(panel.SetIcon(panel.drag_icon, false), nullptr);
  EXPECT_EQ(panel.SetIcon(panel.drag_icon, true), panel.drag_icon);
  EXPECT_FALSE(panel.widget()->windowIcon().isNull());
  EXPECT_EQ(reinterpret_cast<win::HICON>(panel.SendMessageA(win::WM_QUERYDRAGICON)),
            panel.drag_icon);
}

// Pixels that differ between two pictures of one window, inside and outside a rectangle.
std::pair<int, int> ChangedPixels(const QImage& before, const QImage& after, const QRect& inside) {
  int changed_inside = 0;
  int changed_outside = 0;
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x)
      if (before.pixel(x, y) != after.pixel(x, y))
        ++(inside.contains(x, y) ? changed_inside : changed_outside);
  return {changed_inside, changed_outside};
}

TEST_F(IconsAndPainting, PaintHandlerDrawsIntoTheWindow) {
  win::CWinApp app;
  NotifiedPanel panel;
  ASSERT_TRUE(panel.Create());
  const QImage plain = panel.widget()->grab().toImage();
  panel.painted_icon = app.LoadIconA(129);
  const auto [inside, outside] =
      ChangedPixels(plain, panel.widget()->grab().toImage(), QRect(10, 20, 32, 32));
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
  // Outside a paint event the drawing goes nowhere and nothing breaks.
  panel.SendMessageA(win::WM_PAINT);
}

TEST_F(IconsAndPainting, MinimisedWindowIsPaintedWhenAskedFor) {
  win::CWinApp app;
  NotifiedPanel panel;
  ASSERT_TRUE(panel.Create());
  const QImage plain = panel.widget()->grab().toImage();
  panel.widget()->showMinimized();
  ASSERT_TRUE(panel.IsIconic());
  panel.painted_icon = app.LoadIconA(129);
  const auto [inside, outside] =
      ChangedPixels(plain, panel.widget()->grab().toImage(), QRect(10, 20, 32, 32));
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
}

class ProgressBar : public FrameworkTest {};

TEST(ClampProgressPosition, HoldsThePositionInsideTheRange) {
  struct Case {
    int position, lower, upper, shown;
  };
  const Case cases[] = {
      {0, 0, 50, 0},   {25, 0, 50, 25}, {50, 0, 50, 50}, {51, 0, 50, 50},
      {75, 0, 50, 50}, {-1, 0, 50, 0},  {3, 0, 0, 0},    {5, 10, 20, 10},
  };
  for (const Case& c : cases)
    EXPECT_EQ(win::ClampProgressPosition(c.position, c.lower, c.upper), c.shown)
        << c.position << " in " << c.lower << ".." << c.upper;
}

TEST_F(ProgressBar, RangeAndPositionAsTheProgramSetsThem) {
  NotifiedPanel panel;
  ASSERT_TRUE(panel.Create());
  int lower = -1;
  int upper = -1;
  panel.progress.GetRange(lower, upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 100);
  panel.progress.SetRange(0, 50);
  panel.progress.GetRange(lower, upper);
  EXPECT_EQ(upper, 50);
  EXPECT_EQ(panel.progress.SetPos(1), 0);
  EXPECT_EQ(panel.progress.SetPos(51), 1);  // returns the previous position
  EXPECT_EQ(panel.progress.GetPos(), 50);   // held at the upper bound
  panel.progress.SetRange(0, 30);
  EXPECT_EQ(panel.progress.GetPos(), 30);  // a narrower range takes the position along
  panel.progress.SetPos(0);
  EXPECT_EQ(panel.progress.GetPos(), 0);
  // The message carries the bounds as two 16-bit halves.
  EXPECT_EQ(panel.progress.SendMessageA(win::PBM_SETRANGE, 0, win::MAKELPARAM(0, 40)),
            win::MAKELPARAM(0, 30));
  panel.progress.GetRange(lower, upper);
  EXPECT_EQ(upper, 40);
}

// Counts the paints of one widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
  ~PaintCounter() override { widget_->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;

 private:
  QWidget* widget_;
};

// Lets events through until `done` holds or a second has gone by.
template <class Done>
bool PumpUntil(Done done) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < 1000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// A move of the bar is painted with the next events the program lets through, not at once; steps
// forward that follow each other faster than 30 a second are painted once a turn, with the
// position the program holds at that turn. A new range and a step back are painted with the next
// events.
TEST_F(ProgressBar, IsRepaintedWithTheNextEventsNotAtOnce) {
  NotifiedPanel panel;
  ASSERT_TRUE(panel.Create());
  panel.widget()->show();
  QCoreApplication::processEvents();
  auto* bar = static_cast<QProgressBar*>(panel.progress.widget());
  ASSERT_NE(bar, nullptr);
  PaintCounter counter(bar);

  panel.progress.SetRange(0, 50);
  for (int position = 1; position <= 50; ++position) panel.progress.SetPos(position);
  EXPECT_EQ(counter.paints, 0) << "painted at once";
  EXPECT_EQ(panel.progress.GetPos(), 50);  // the program holds its position at once
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.paints, 1);
  EXPECT_EQ(bar->maximum(), 50);
  // The steps wait for their turn, then the last one is shown, once.
  ASSERT_TRUE(PumpUntil([&] { return bar->value() == 50; }));
  QCoreApplication::processEvents();
  EXPECT_LE(counter.paints, 2) << "fifty steps, painted " << counter.paints << " times";

  // Each of the following is painted once, with the next events.
  int paints = counter.paints;
  const auto painted_once = [&] {
    const bool once = counter.paints == paints + 1;
    paints = counter.paints;
    return once;
  };

  // A step back within the turn: shown with the next events.
  panel.progress.SetPos(0);
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->value(), 0);
  EXPECT_TRUE(painted_once());
  // A step that waits for its turn gives way to a new range.
  panel.progress.SetPos(10);
  panel.progress.SetRange(0, 20);
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->maximum(), 20);
  EXPECT_EQ(bar->value(), 10);
  EXPECT_TRUE(painted_once());
  // A step after a turn without any is shown with the next events.
  QElapsedTimer idle;
  idle.start();
  while (idle.elapsed() <= win::ProgressBar::kStepIntervalMs) QCoreApplication::processEvents();
  panel.progress.SetPos(11);
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->value(), 11);
  EXPECT_TRUE(painted_once());
}

}  // namespace
