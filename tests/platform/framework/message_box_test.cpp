// SPDX-License-Identifier: GPL-3.0-or-later
// The framework's message boxes on Qt, and the answering of modal windows by a test.
#include <gtest/gtest-spi.h>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <string>
#include <vector>

#include "framework_fixture.h"
#include "modal_answerer.h"
#include "platform/framework/app.h"
#include "platform/framework/message_icons.h"
#include "settings/notice.h"
#include "settings/settings.h"

namespace {

using framework_test::FrameworkTest;

class QtMessageBoxTest : public FrameworkTest {
 protected:
  ScopedQtMessageBoxes qt_boxes_;
};

TEST_F(QtMessageBoxTest, BoxIsTitledWithTheApplicationNameAndShowsItsIconAndText) {
  win::CWinApp app("quandelscope");
  struct Case {
    unsigned type;
    QMessageBox::Icon icon;
  };
  const Case cases[] = {
      {win::MB_OK | win::MB_ICONINFORMATION, QMessageBox::Information},
      {win::MB_OK, QMessageBox::NoIcon},
      {win::MB_OK | win::MB_ICONEXCLAMATION, QMessageBox::Warning},
  };
  for (const Case& c : cases) {
    ModalAnswerer answerer;
    answerer.ExpectMessageBox();
    EXPECT_EQ(win::AfxMessageBox("Kann Hardware nicht finden !", c.type), win::IDOK);
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_TRUE(answerer.seen()[0].message_box);
    EXPECT_EQ(answerer.seen()[0].title, "quandelscope");
    EXPECT_EQ(answerer.seen()[0].text, "Kann Hardware nicht finden !");
    EXPECT_EQ(answerer.seen()[0].icon, c.icon) << c.type;
  }
}

// The boxes show the classic icons, drawn by the program, not looked up in the desktop's icon
// theme (whose first look waits for the theme to be read from disk).
TEST(ClassicMessageBoxIcons, AreDrawnForTheFourKindsOfBoxAndNothingElse) {
  for (const QStyle::StandardPixmap kind :
       {QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning,
        QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxQuestion}) {
    const QImage image = win::ClassicMessageBoxIcon(kind).pixmap(32, 32).toImage();
    ASSERT_EQ(image.size(), QSize(32, 32)) << kind;
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "a corner is drawn: " << kind;
    EXPECT_EQ(image.pixelColor(16, 28).alpha(), 255) << "nothing drawn: " << kind;
  }
  EXPECT_TRUE(win::ClassicMessageBoxIcon(QStyle::SP_DialogOkButton).isNull());
  // The program's style hands them to its boxes.
  win::PrepareApplicationLook();
  EXPECT_EQ(QApplication::style()
                ->standardIcon(QStyle::SP_MessageBoxInformation)
                .pixmap(32, 32)
                .toImage(),
            win::ClassicMessageBoxIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32).toImage());
}

// A short message does not make a box too narrow for its caption, which the window manager
// would then cut ("quan... e-sim").
TEST_F(QtMessageBoxTest, ABoxIsWideEnoughForItsCaption) {
  win::CWinApp app("quandelscope-sim");
  ModalAnswerer answerer;
  answerer.ExpectMessageBox();
  win::AfxMessageBox("OK !");
  ASSERT_EQ(answerer.seen().size(), 1u);
  QWidget titled;
  titled.setWindowTitle("quandelscope-sim");
  EXPECT_GE(answerer.seen()[0].width, win::CaptionWidth(titled));
  EXPECT_GT(win::CaptionWidth(titled),
            QFontMetrics(titled.font()).horizontalAdvance("quandelscope-sim"));
}

// A box over the main window leaves the main window's controls as they were: drawn in the
// window, not made windows of their own.
TEST_F(QtMessageBoxTest, ABoxOverTheMainWindowMakesNoWindowsOfItsControls) {
  win::PrepareApplicationLook();
  win::CDialog panel(framework_test::kPanelTemplate);
  ASSERT_TRUE(panel.Create());
  panel.widget()->show();
  struct App : win::CWinApp {
    explicit App(win::CWnd& main) : CWinApp("quandelscope") { m_pMainWnd = &main; }
    ~App() override { m_pMainWnd = nullptr; }
  } app(panel);
  ModalAnswerer answerer;
  answerer.ExpectMessageBox();
  win::AfxMessageBox("Gesendete Bytes 100000\nLesefehler 0");
  ASSERT_EQ(answerer.seen().size(), 1u);
  const auto controls = panel.widget()->findChildren<QWidget*>();
  ASSERT_FALSE(controls.isEmpty());
  for (const QWidget* control : controls)
    EXPECT_EQ(control->internalWinId(), 0u) << control->metaObject()->className();
}

// Whether its text is short or long, of one line or several, a box is wide enough for its
// caption: a text only just wider than the caption in the text's font still leaves room for
// the caption in bold.
TEST_F(QtMessageBoxTest, EveryBoxIsWideEnoughForItsCaptionWhateverItsText) {
  win::CWinApp app("quandelscope-sim");
  QWidget titled;
  titled.setWindowTitle("quandelscope-sim");
  std::vector<std::string> texts;
  for (std::size_t letters = 8; letters <= 40; ++letters) {
    texts.push_back(std::string(letters, 'W'));
    texts.push_back(std::string(letters * 3, 'i') + "\n" + std::string(letters, 'm'));
  }
  texts.push_back(
      "Bausteine die in den Programmiersockel eingesetzt\nwerden k\xc3\xb6nnten zerst\xc3\xb6rt "
      "werden !!!\n");
  for (const std::string& text : texts) {
    ModalAnswerer answerer;
    answerer.ExpectMessageBox();
    win::AfxMessageBox(text);
    ASSERT_EQ(answerer.seen().size(), 1u) << text;
    EXPECT_GE(answerer.seen()[0].width, win::CaptionWidth(titled)) << text;
  }
}

TEST_F(QtMessageBoxTest, WithoutApplicationObjectTheProgramFileNamesTheBox) {
  ModalAnswerer answerer;
  answerer.ExpectMessageBox();
  win::AfxMessageBox("Hallo");
  ASSERT_EQ(answerer.seen().size(), 1u);
  EXPECT_EQ(answerer.seen()[0].title,
            win::ProgramBaseName(QCoreApplication::applicationFilePath().toStdString()));
  EXPECT_FALSE(answerer.seen()[0].title.empty());
}

TEST_F(QtMessageBoxTest, NoticeShowsItsTextInGermanAsWritten) {
  Settings.MessageBeap = 1;
  ModalAnswerer answerer;
  answerer.ExpectMessageBox();
  Notice("Gesendete Bytes 100000\nLesefehler 0");
  EXPECT_EQ(answerer.MessageTexts(),
            std::vector<std::string>{"Gesendete Bytes 100000\nLesefehler 0"});
  Settings = {};
}

// The details wait behind the box's own button; the message, its icon and its one answer stay
// as they are, and a box without details has no such button.
TEST_F(QtMessageBoxTest, DetailedTextGoesToTheDetailsArea) {
  win::CWinApp app("quandelscope");
  struct Case {
    std::string details;
    int buttons;  // OK, and the one that opens the details
  };
  const Case cases[] = {{"Ursache: lp hält den Port.\nBefehl: sudo rmmod lp", 2}, {"", 1}};
  for (const Case& c : cases) {
    ModalAnswerer answerer;
    answerer.ExpectMessageBox();
    EXPECT_EQ(win::AfxMessageBox("Kann Hardware nicht finden !",
                                 win::MB_OK | win::MB_ICONINFORMATION, c.details),
              win::IDOK);
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answerer.seen()[0].text, "Kann Hardware nicht finden !");
    EXPECT_EQ(answerer.seen()[0].details, c.details);
    EXPECT_EQ(answerer.seen()[0].icon, QMessageBox::Information);
    EXPECT_EQ(answerer.seen()[0].buttons, c.buttons) << c.details;
  }
}

// The button that opens the details speaks the panel's German, both ways.
TEST_F(QtMessageBoxTest, TheDetailsButtonIsGerman) {
  win::PrepareApplicationLook();
  QMessageBox box(QMessageBox::Information, "quandelscope", "Kabeltest");
  box.setDetailedText("D3 (Sockel-Pin 17)");
  QStringList texts;
  for (const QPushButton* button : box.findChildren<QPushButton*>()) texts << button->text();
  EXPECT_TRUE(texts.contains("Details einblenden...")) << texts.join(", ").toStdString();
  EXPECT_EQ(QMessageBox::tr("Hide Details..."), "Details ausblenden...");
  // Texts of the program's own, and Qt's others, are left alone.
  EXPECT_EQ(QMessageBox::tr("OK"), "OK");
  EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Undo"), "&Undo");
}

TEST_F(QtMessageBoxTest, ABoxWithDetailsIsStillWideEnoughForItsCaption) {
  win::CWinApp app("quandelscope-sim");
  ModalAnswerer answerer;
  answerer.ExpectMessageBox();
  win::AfxMessageBox("OK !", win::MB_OK, "x");
  ASSERT_EQ(answerer.seen().size(), 1u);
  QWidget titled;
  titled.setWindowTitle("quandelscope-sim");
  EXPECT_GE(answerer.seen()[0].width, win::CaptionWidth(titled));
}

TEST_F(QtMessageBoxTest, BoxesAreAnsweredInTheirOrder) {
  ModalAnswerer answerer;
  answerer.ExpectMessageBox().ExpectMessageBox();
  win::AfxMessageBox("eins");
  win::AfxMessageBox("zwei");
  EXPECT_EQ(answerer.MessageTexts(), (std::vector<std::string>{"eins", "zwei"}));
}

TEST_F(QtMessageBoxTest, ExpectedBoxThatNeverAppearsFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        ModalAnswerer answerer;
        answerer.ExpectMessageBox();
      },
      "expected modal window did not appear");
}

TEST_F(QtMessageBoxTest, UnexpectedBoxFailsTheTestAndIsClosed) {
  EXPECT_NONFATAL_FAILURE(
      {
        win::CWinApp app("quandelscope");
        ModalAnswerer answerer;
        win::AfxMessageBox("Überraschung");
      },
      "unexpected modal window \"quandelscope\" saying \"Überraschung\"");
}

TEST_F(QtMessageBoxTest, AnswerThatLeavesItsDialogOpenFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        win::CDialog dialog(framework_test::kFormTemplate);
        ModalAnswerer answerer;
        answerer.ExpectDialog("the form", [](win::CDialog&) {});
        EXPECT_EQ(dialog.DoModal(), win::IDCANCEL);
      },
      "left \"Formular\" open");
}

TEST_F(QtMessageBoxTest, DialogExpectedButBoxAppearedFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        ModalAnswerer answerer;
        answerer.ExpectDialog("Einstellungen", [](win::CDialog& d) { d.EndDialog(win::IDOK); });
        win::AfxMessageBox("statt dessen");
      },
      "expected Einstellungen, got the modal window");
}

TEST(ProgramBaseName, DropsDirectoryAndLastExtension) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"/usr/bin/quandelscope", "quandelscope"},
      {"/opt/q/quandelscope-sim", "quandelscope-sim"},
      {"C:/Q/quandelscope.exe", "quandelscope"},
      {"quandelscope.tar.gz", "quandelscope.tar"},
      {"/home/u/.hidden", ".hidden"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(win::ProgramBaseName(c.path), c.name) << c.path;
}

}  // namespace
