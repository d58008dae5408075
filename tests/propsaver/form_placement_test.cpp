// The form placement text: the ten numbers of the owner form's window placement both ways, the
// placement options, and the "FormPlacement" key of a load and a save.
#include <gtest/gtest.h>

#include "PropSaverTestSupport.h"
#include "crypto/rsAesEncryptor.h"
#include "framework/forms/Application.h"
#include "support/ExceptionMessage.h"

using namespace vlmx;

namespace {

// A form at 10,20 sized 300x200, so its normal rectangle reads 10,20,310,220 in a placement text:
// right is 10+300 and bottom is 20+200. The property list is emptied to leave the placement as the
// one thing a load or save handles.
struct PlacedForm : SaverForm {
  PlacedForm() {
    Form->SetBounds(10, 20, 300, 200);
    Lines({});
  }
  // Left, top, width, height and state of the form.
  std::string Bounds() const {
    return std::to_string(Form->Left()) + "," + std::to_string(Form->Top()) + " " +
           std::to_string(Form->Width()) + "x" + std::to_string(Form->Height()) + " " +
           U8(EnumInfo<TWindowState>().Name(Form->WindowState()));
  }
};

}  // namespace

TEST(TrsFormPlacement, ReadsTheTenNumbersOfTheOwnerForm) {
  PlacedForm f;
  // The fields are the flags, the show state (1 normal, 2 minimized, 3 maximized), the minimized
  // position, the maximized position, and left, top, right and bottom of the normal rectangle.
  // That rectangle stays 10,20,310,220 below while the state changes.
  EXPECT_EQ(U8(f.Saver->FormPlacement()), "0,1,-1,-1,-1,-1,10,20,310,220");
  f.Form->SetWindowState(wsMaximized);
  EXPECT_EQ(U8(f.Saver->FormPlacement()), "0,3,-1,-1,-1,-1,10,20,310,220");
  f.Form->SetWindowState(wsMinimized);
  f.Form->SetFormStyle(fsMDIChild);  // a minimized MDI child sets bit 0 of the flags
  EXPECT_EQ(U8(f.Saver->FormPlacement()), "1,2,-1,-1,-1,-1,10,20,310,220");

  TComponent owner(nullptr);  // not a form: nothing
  auto* saver = new TrsPropSaver(&owner);
  EXPECT_EQ(U8(saver->FormPlacement()), "");
  // Has no expectation of its own: the call just has to return without an exception when the owner
  // is no form.
  saver->SetFormPlacement(u"0,1,0,0,0,0,1,2,3,4");
}

TEST(TrsFormPlacement, IconicApplicationMinimizesItsMainForm) {
  TApplication app(nullptr);
  class TMainForm : public TForm {
   public:
    explicit TMainForm(TComponent* owner) : TForm(owner) {}
  };
  TMainForm* main = nullptr;
  app.CreateForm(main);
  auto* saver = new TrsPropSaver(main);
  app.Minimize();
  // The form's own state is never set here, so the 2 comes from the minimized application. Four
  // characters cover the flags and the show state, and the rest of the text is left out of the
  // comparison.
  EXPECT_EQ(U8(saver->FormPlacement()).substr(0, 4), "0,2,");
  app.Restore();
  EXPECT_EQ(U8(saver->FormPlacement()).substr(0, 4), "0,1,");
}

TEST(TrsFormPlacement, AppliesATextAsThePlacementOptionsSay) {
  // Bounds tells which parts of the text were applied, because each case starts from a fresh form
  // at 10,20 300x200 wsNormal. With pfpSize alone, 50,60,450,360 gives 450-50=400 by 360-60=300
  // while 10,20 and the state stay. Show states 2, 6 and 7 minimize, unless NotRestoreMinimized
  // turns 2 and 7 into wsNormal. Numbers may be signed or hexadecimal: $10 and 0x10 are both 16,
  // so the width is 100-16=84.
  const struct {
    TrsPropSaverFormPlacements Options;
    bool NotRestoreMinimized;
    const char16_t* Text;
    const char* Bounds;
  } cases[] = {
      {{pfpPlacement, pfpSize, pfpState}, false, u"0,1,-1,-1,-1,-1,50,60,450,360", "50,60 400x300 wsNormal"},
      {{pfpPlacement, pfpSize, pfpState},
       false,
       u"0,3,-1,-1,-1,-1,50,60,450,360",
       "50,60 400x300 wsMaximized"},
      {{pfpPlacement, pfpSize, pfpState},
       false,
       u"0,7,-1,-1,-1,-1,50,60,450,360",
       "50,60 400x300 wsMinimized"},
      {{pfpPlacement, pfpSize, pfpState},
       false,
       u"0,6,-1,-1,-1,-1,50,60,450,360",
       "50,60 400x300 wsMinimized"},
      {{pfpPlacement, pfpSize, pfpState}, true, u"0,7,-1,-1,-1,-1,50,60,450,360", "50,60 400x300 wsNormal"},
      {{pfpPlacement, pfpSize, pfpState}, true, u"0,2,-1,-1,-1,-1,50,60,450,360", "50,60 400x300 wsNormal"},
      {{pfpPlacement, pfpSize, pfpState}, false, u"0,9,-1,-1,-1,-1,50,60,450,360", "50,60 400x300 wsNormal"},
      {{pfpSize}, false, u"0,3,-1,-1,-1,-1,50,60,450,360", "10,20 400x300 wsNormal"},
      {{pfpPlacement}, false, u"0,3,-1,-1,-1,-1,50,60,450,360", "50,60 300x200 wsNormal"},
      {{pfpState}, false, u"0,3,-1,-1,-1,-1,50,60,450,360", "10,20 300x200 wsMaximized"},
      {{pfpPlacement, pfpSize}, false, u"0,3,-1,-1,-1,-1,-50,-60,-10,-20", "-50,-60 40x40 wsNormal"},
      {{pfpPlacement, pfpSize, pfpState},
       false,
       u"0,1,-1,-1,-1,-1,$10,0x10,+100,100",
       "16,16 84x84 wsNormal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.Text));
    PlacedForm f;
    f.Saver->SetFormPlacementOptions(c.Options);
    // Added to the current options, so the ones a new saver starts with stay set.
    if (c.NotRestoreMinimized)
      f.Saver->SetOptions(f.Saver->Options() + TrsPropSaverOptions{poNotRestoreMinimizedFormPlacement});
    f.Saver->SetFormPlacement(c.Text);
    EXPECT_EQ(f.Bounds(), c.Bounds);
  }
}

TEST(TrsFormPlacement, FlagsAndPositionsReachTheWindowRecord) {
  PlacedForm f;
  f.Saver->SetFormPlacement(u"2,1,-32000,-32000,-8,-9,50,60,450,360");
  TWindowPlacement wp;
  f.Form->GetWindowPlacement(wp);
  EXPECT_EQ(wp.Flags, 2u);
  EXPECT_EQ(wp.MinPosition, (TPoint{-32000, -32000}));
  EXPECT_EQ(wp.MaxPosition, (TPoint{-8, -9}));
  EXPECT_EQ(U8(f.Saver->FormPlacement()), "2,1,-32000,-32000,-8,-9,50,60,450,360");
}

TEST(TrsFormPlacement, WrongFieldCountsChangeNothing) {
  // Nine fields, eleven fields, an empty text, and ten numbers with a trailing comma. They are
  // ignored without an exception, unlike a bad number among ten fields, which raises in the next
  // test.
  for (const char16_t* text : {u"0,1,-1,-1,-1,-1,50,60,450", u"0,1,-1,-1,-1,-1,50,60,450,360,1", u"",
                               u"0,1,-1,-1,-1,-1,50,60,450,360,"}) {
    SCOPED_TRACE(U8(text));
    PlacedForm f;
    f.Saver->SetFormPlacement(text);
    EXPECT_EQ(f.Bounds(), "10,20 300x200 wsNormal");
  }
}

TEST(TrsFormPlacement, FieldThatIsNoIntegerRaisesBeforeAnythingChanges) {
  PlacedForm f;
  // The bad field is the last one, so the unchanged bounds at the end show that the ten fields are
  // converted before the first is applied. In the second text the empty third field raises too.
  EXPECT_EQ(MessageOf<EConvertError>([&] { f.Saver->SetFormPlacement(u"0,1,-1,-1,-1,-1,50,60,450,x"); }),
            "'x' is not a valid integer value");
  EXPECT_EQ(MessageOf<EConvertError>([&] { f.Saver->SetFormPlacement(u"0,1,,-1,-1,-1,50,60,450,360"); }),
            "'' is not a valid integer value");
  EXPECT_EQ(f.Bounds(), "10,20 300x200 wsNormal");
}

TEST(TrsFormPlacement, CentringFormBecomesDesignedAndVisibilityStays) {
  PlacedForm f;
  f.Form->SetPosition(poScreenCenter);
  // A form that is still set to centre itself would move away from the restored position when it
  // is shown, hence the change to poDesigned.
  f.Saver->SetFormPlacement(u"0,1,-1,-1,-1,-1,50,60,450,360");
  EXPECT_EQ(f.Form->Position(), poDesigned);
  EXPECT_FALSE(f.Form->Visible());  // applied to a hidden window: it stays hidden
  f.Form->SetPosition(poDesktopCenter);
  f.Saver->SetFormPlacement(u"0,1,-1,-1,-1,-1,50,60,50,360");  // no width: the position stays
  EXPECT_EQ(f.Form->Position(), poDesktopCenter);
  f.Form->Show();
  // On this visible form Position keeps its value, and the new bounds are applied all the same.
  f.Form->SetPosition(poMainFormCenter);
  f.Saver->SetFormPlacement(u"0,1,-1,-1,-1,-1,5,6,105,106");
  EXPECT_EQ(f.Form->Position(), poMainFormCenter);
  EXPECT_TRUE(f.Form->Visible());
  EXPECT_EQ(f.Bounds(), "5,6 100x100 wsNormal");
}

TEST(TrsFormPlacement, SaveAndLoadThroughTheFormPlacementKey) {
  PlacedForm f;
  f.Saver->SaveValues();
  EXPECT_EQ(f.TypeOf(u"FormPlacement"), kvString);
  EXPECT_EQ(U8(f.Text(u"FormPlacement")), "0,1,-1,-1,-1,-1,10,20,310,220");
  f.Storage->WriteString(u"\\root\\FormPlacement", u"0,3,-1,-1,-1,-1,1,2,101,102");
  f.Saver->LoadValues();
  EXPECT_EQ(f.Bounds(), "1,2 100x100 wsMaximized");

  f.Saver->SetOptions({poStoreDefValues});  // no placement: the key is neither read nor written
  // Differs from the form's bounds on purpose: a load that read the key would move the form to
  // 7,7, and a save that wrote it would replace this text.
  f.Storage->WriteString(u"\\root\\FormPlacement", u"0,1,-1,-1,-1,-1,7,7,17,17");
  f.Saver->LoadValues();
  f.Saver->SaveValues();
  EXPECT_EQ(f.Bounds(), "1,2 100x100 wsMaximized");
  EXPECT_EQ(U8(f.Text(u"FormPlacement")), "0,1,-1,-1,-1,-1,7,7,17,17");
}

TEST(TrsFormPlacement, EncryptedPlacementIsDecryptedBeforeItIsApplied) {
  PlacedForm f;
  auto* encryptor = new TrsAesEncryptor(f.Form.get());
  encryptor->SetKey(u"placement test key");
  f.Storage->SetEncryptor(encryptor);
  f.Saver->SetOptions({poStoreFormPlacement, poEncryptFormPlacement});
  f.Storage->WriteString(u"\\root\\FormPlacement", u"0,1,-1,-1,-1,-1,1,2,101,102");
  // Encrypts the stored text in place, so the plain text has to be written first. The ASSERT_NE
  // that follows proves the key really is encrypted, without which the load would succeed with no
  // decryption at all.
  encryptor->DoEncryptKey(u"\\root\\FormPlacement");
  ASSERT_NE(U8(f.Text(u"FormPlacement")), "0,1,-1,-1,-1,-1,1,2,101,102");
  f.Saver->LoadValues();
  EXPECT_EQ(f.Bounds(), "1,2 100x100 wsNormal");
  // The stored text is plain again after the load, so decryption changes the key in the storage
  // and not just a copy of its value.
  EXPECT_EQ(U8(f.Text(u"FormPlacement")), "0,1,-1,-1,-1,-1,1,2,101,102");
}

TEST(TrsFormPlacement, RealWindowOfTheFormTakesAndGivesTheText) {
  const THandle window = CreateNativeWindow(u"placement");
  if (window == 0) GTEST_SKIP() << "no real windows here";
  PlacedForm f;
  f.Form->AttachNativeWindow(window);
  f.Saver->SetFormPlacement(u"0,1,-1,-1,-1,-1,50,60,450,360");
  TWindowPlacement real;
  ASSERT_TRUE(GetNativeWindowPlacement(window, real));
  EXPECT_EQ(real.NormalPosition, (TRect{50, 60, 450, 360}));
  const std::string text = U8(f.Saver->FormPlacement());
  // Compares the end of the text alone, because the flags, the state and the minimized and
  // maximized positions are the real window's own.
  EXPECT_TRUE(text.ends_with(",50,60,450,360")) << text;
  // Detached before the window is destroyed, so the form, which lives to the end of the test,
  // isn't left with a dead handle.
  f.Form->AttachNativeWindow(0);
  DestroyNativeWindow(window);
}

TEST(TrsFormPlacement, ExtremeNumbersAreAppliedWithoutOverflow) {
  PlacedForm f;
  f.Saver->SetFormPlacement(u"0,1,0,0,0,0,-2147483648,-2147483648,2147483647,2147483647");
  // The width is 2147483647 - (-2147483648) = 4294967295, which is -1 when wrapped to 32 bits. The
  // text read back still has the original corners.
  EXPECT_EQ(f.Bounds(), "-2147483648,-2147483648 -1x-1 wsNormal");
  EXPECT_EQ(U8(f.Saver->FormPlacement()), "0,1,0,0,0,0,-2147483648,-2147483648,2147483647,2147483647");
  f.Saver->SetFormPlacementOptions({pfpSize});
  f.Saver->SetFormPlacement(u"0,1,0,0,0,0,2147483647,0,-2147483648,0");
  // -2147483648 - 2147483647 = -4294967295, which wraps to 1.
  EXPECT_EQ(f.Form->Width(), 1);
}
