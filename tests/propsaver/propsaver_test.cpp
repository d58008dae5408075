// The property saver: root sections, the property kinds both ways, collections, whole components,
// entry parameters, default texts, substitute names, custom and user values, variables, path
// resolution, the property events, the load and save guards, encrypted keys and options.
#include <gtest/gtest.h>

#include "PropSaverTestSupport.h"
#include "framework/forms/DataModule.h"
#include "framework/rtti/Properties.h"
#include "storage/core/rsEncryptor.h"
#include "support/ExceptionMessage.h"

using namespace vlmx;

using Log = std::vector<std::string>;

// ---- Root section -----------------------------------------------------------------------------

TEST(TrsPropSaver, PreparedRootSection) {
  // A backslash goes in front unless the text already starts with a slash or backslash, and one
  // goes behind unless it already ends with either. So "a/" becomes "\a/", while "/a/b" keeps its
  // slash in front and becomes "/a/b\". A lone "\" serves as both ends and is not doubled.
  const struct {
    const char16_t* Root;
    const char* Prepared;
  } cases[] = {
      {u"", "\\"},         {u"vellumix3", "\\vellumix3\\"},
      {u"a/", "\\a/"},     {u"\\a", "\\a\\"},
      {u"/a/b", "/a/b\\"}, {u"\\a\\", "\\a\\"},
      {u"\\", "\\"},
  };
  TComponent owner(nullptr);
  // The owner frees its components when it goes out of scope, so the saver is not deleted here.
  auto* saver = new TrsPropSaver(&owner);
  EXPECT_EQ(U8(saver->PreparedRootSection()), "\\");
  for (const auto& c : cases) {
    saver->SetRootSection(c.Root);
    EXPECT_EQ(U8(saver->PreparedRootSection()), c.Prepared) << U8(c.Root);
  }
}

// With an empty root the prepared section is a single backslash, which makes the key
// "\part.Count". The second check shows that the save does not fall back on the root section the
// other tests use.
TEST(TrsPropSaver, EmptyRootSectionKeepsTheKeysAtTheTop) {
  SaverForm f;
  f.Saver->SetRootSection(u"");
  f.Lines({u"part.Count"});
  f.Part->Count = 5;
  f.Saver->SaveValues();
  EXPECT_EQ(f.Storage->ReadInteger(u"\\part.Count", 0), 5);
  EXPECT_FALSE(f.Storage->SectionExist(u"\\root"));
}

// The storage receives the root as it was given, "a\b", while the keys go under its prepared form,
// "\a\b\".
TEST(TrsPropSaver, LoadAndSaveMakeTheRootSectionCurrent) {
  SaverForm f;
  f.Saver->SetRootSection(u"a\\b");
  f.Lines({u"part.Count"});
  f.Saver->LoadValues();  // creates the section
  EXPECT_TRUE(f.Storage->SectionExist(u"\\a\\b"));
  EXPECT_EQ(U8(f.Storage->RootSection()), "a\\b");
  // Resetting the storage's root between the two calls makes the save set it again by itself, not
  // rely on what the load left behind.
  f.Storage->SetRootSection(u"");
  f.Saver->SaveValues();
  EXPECT_EQ(U8(f.Storage->RootSection()), "a\\b");
  EXPECT_TRUE(f.Storage->KeyExist(u"\\a\\b\\part.Count"));
}

// ---- Property kinds -----------------------------------------------------------------------------

TEST(TrsPropSaver, SavesEveryPropertyKind) {
  SaverForm f;
  auto* other = new TComponent(f.Form.get());
  other->SetName(u"other");
  TKindsPart& p = *f.Part;
  p.Count = -7;
  p.Letter = u'Z';
  p.Byte = 'A';
  p.Flag = true;
  p.Color = tcBlue;
  p.Ratio = 2.5;
  // A Currency keeps its value times 10000, so the raw 12500 is 1.25, the text expected below.
  p.Price = Currency::FromRaw(12500);
  p.Ansi = "ansi";
  p.Text = u"wide \u00fc";
  p.Colors = {tcRed, tcBlue};
  p.Any = Variant(int32_t{5});
  // This value needs more than 32 bits, so it has to be stored as an Int64 key and not as an
  // integer key.
  p.Big = int64_t{1} << 40;
  // A reference is stored as the component's name, which is why the component was named first. It
  // belongs to the saver's own form, so the text is the bare "other" without a form name.
  p.SetLink(other);
  p.Lines()->Add(u"one");
  p.Lines()->Add(u"two");
  f.Lines({u"part.Count", u"part.Letter", u"part.Byte", u"part.Flag", u"part.Color", u"part.Ratio",
           u"part.Price", u"part.Ansi", u"part.Text", u"part.Colors", u"part.Any", u"part.Big", u"part.Link",
           u"part.Lines", u"part.ReadOnlyCount"});
  // Saving only reads properties, so ReadOnlyCount gets a key like the others.
  f.Saver->SaveValues();
  const struct {
    const char16_t* Key;
    int32_t Type;
    const char* Text;
  } expected[] = {
      {u"part.Count", kvInteger, "-7"},
      {u"part.Letter", kvInteger, "90"},
      {u"part.Byte", kvInteger, "65"},
      {u"part.Flag", kvString, "True"},
      {u"part.Color", kvString, "tcBlue"},
      {u"part.Ratio", kvFloat, "2.5"},
      {u"part.Price", kvFloat, "1.25"},
      {u"part.Ansi", kvString, "ansi"},
      {u"part.Text", kvString, "wide \xc3\xbc"},
      {u"part.Colors", kvString, "[tcRed,tcBlue]"},
      {u"part.Any", kvInteger, "5"},
      {u"part.Big", kvInt64, "1099511627776"},
      {u"part.Link", kvString, "other"},
      {u"part.Lines", kvString, "one\r\ntwo\r\n"},
      {u"part.ReadOnlyCount", kvInteger, "42"},
  };
  // The type is checked beside the text because the text alone cannot tell an integer key holding
  // 5 from a string key holding "5". Characters are stored as their ordinals, 90 for Z and 65 for
  // A, while enumerations and booleans are stored by name.
  for (const auto& e : expected) {
    SCOPED_TRACE(U8(e.Key));
    EXPECT_EQ(f.TypeOf(e.Key), e.Type);
    EXPECT_EQ(U8(f.Text(e.Key)), e.Text);
  }
}

TEST(TrsPropSaver, LoadsEveryPropertyKind) {
  SaverForm f;
  auto* other = new TComponent(f.Form.get());
  other->SetName(u"other");
  TrsStorage& s = *f.Storage;
  // The keys are written by hand, not by a save, so that they can differ from what a save
  // produces: other letter case in names, a number held as text, a space inside a set.
  s.WriteInteger(u"\\root\\part.Count", -7);
  s.WriteString(u"\\root\\part.Letter", u"90");  // a text that is a number serves an integer
  s.WriteInteger(u"\\root\\part.Byte", 65);
  s.WriteString(u"\\root\\part.Flag", u"tRUE");
  s.WriteString(u"\\root\\part.Color", u"TCGREEN");
  s.WriteFloat(u"\\root\\part.Ratio", 2.5);
  s.WriteFloat(u"\\root\\part.Price", 1.25);
  s.WriteString(u"\\root\\part.Ansi", u"ansi");
  s.WriteString(u"\\root\\part.Text", u"wide \u00fc");
  s.WriteString(u"\\root\\part.Colors", u"[tcgreen, tcBlue]");
  s.WriteString(u"\\root\\part.Any", u"any");
  s.WriteInt64(u"\\root\\part.Big", int64_t{1} << 40);
  s.WriteString(u"\\root\\part.Link", u"OTHER");
  s.WriteString(u"\\root\\part.Lines", u"one\r\ntwo\r\n");
  // This property cannot be set and OnChange below is an event, so the load has to get past both
  // keys without raising an error.
  s.WriteInteger(u"\\root\\part.ReadOnlyCount", 1);
  s.WriteString(u"\\root\\part.OnChange", u"x");
  f.Lines({u"part.Count", u"part.Letter", u"part.Byte", u"part.Flag", u"part.Color", u"part.Ratio",
           u"part.Price", u"part.Ansi", u"part.Text", u"part.Colors", u"part.Any", u"part.Big", u"part.Link",
           u"part.Lines", u"part.ReadOnlyCount", u"part.OnChange"});
  f.Saver->LoadValues();
  const TKindsPart& p = *f.Part;
  EXPECT_EQ(p.Count, -7);
  EXPECT_EQ(p.Letter, u'Z');
  EXPECT_EQ(p.Byte, 'A');
  EXPECT_TRUE(p.Flag);
  EXPECT_EQ(p.Color, tcGreen);
  EXPECT_EQ(p.Ratio, 2.5);
  EXPECT_EQ(p.Price, Currency::FromRaw(12500));
  EXPECT_EQ(p.Ansi, "ansi");
  EXPECT_EQ(U8(p.Text), "wide \xc3\xbc");
  EXPECT_EQ(p.Colors, (TTestColors{tcGreen, tcBlue}));
  // A Variant property takes its type from the key: this one was written as a string, so the
  // property holds a string, where the save test had an integer.
  EXPECT_EQ(p.Any.VarType(), varOleStr);
  EXPECT_EQ(U8(p.Any.AsWideString()), "any");
  EXPECT_EQ(p.Big, int64_t{1} << 40);
  EXPECT_EQ(p.Link(), other);
  ASSERT_EQ(p.Lines()->Count(), 2);
  EXPECT_EQ(U8((*p.Lines())[1]), "two");
  EXPECT_FALSE(p.OnChange);
}

TEST(TrsPropSaver, ReadsThatYieldNoValueDeleteTheKeyAndLoadNothing) {
  SaverForm f;
  f.Part->Count = 3;
  // The last line reads and writes Count under the key name "part.Nope", which is also the name of
  // the first line. The order matters for the save: the first line has no value and drops the key,
  // then the last line writes it anew.
  f.Lines(
      {u"part.Nope", u"part.OnChange", u"missing.Count", u"part.Link", u"part.Count,\"\",\"part.Nope\","});
  for (const char16_t* key : {u"part.Nope", u"part.OnChange", u"missing.Count", u"part.Link"})
    f.Storage->WriteInteger(u"\\root\\" + WideString(key), 8);
  f.Saver->LoadValues();
  EXPECT_EQ(f.Part->Count, 8);  // only through the substitute name
  // The value differs from the stored 8, so the 3 found afterwards can only come from this save.
  f.Part->Count = 3;
  f.Saver->SaveValues();
  for (const char16_t* key : {u"part.OnChange", u"missing.Count", u"part.Link"})
    EXPECT_FALSE(f.Has(key)) << U8(key);
  EXPECT_EQ(U8(f.Text(u"part.Nope")), "3");  // written by the last line, not what came before
}

TEST(TrsPropSaver, EnumerationsAndSetsTolerateUnknownNames) {
  SaverForm f;
  // Both properties start away from their zero values, so a failed lookup that reset them to the
  // first member would be noticed.
  f.Part->Color = tcBlue;
  f.Part->Flag = true;
  f.Storage->WriteString(u"\\root\\part.Color", u"purple");
  f.Storage->WriteString(u"\\root\\part.Flag", u"yes");
  f.Storage->WriteString(u"\\root\\part.Colors", u"tcGreen,nope,tcRed");
  f.Lines({u"part.Color", u"part.Flag", u"part.Colors"});
  f.Saver->LoadValues();
  EXPECT_EQ(f.Part->Color, tcBlue);  // unknown member names leave the property alone
  EXPECT_TRUE(f.Part->Flag);
  // An unknown name inside a set is skipped and the rest still count, whereas an unknown
  // enumeration name leaves the whole property as it was. The text also needs no brackets.
  EXPECT_EQ(f.Part->Colors, (TTestColors{tcRed, tcGreen}));
}

TEST(TrsPropSaver, SetFromAnIntegerKeyTakesItsBits) {
  SaverForm f;
  // Bit 0 stands for tcRed, bit 1 for tcGreen and bit 2 for tcBlue, so binary 110 selects the last
  // two. The -1 further down sets all the bits, of which these three remain.
  f.Storage->WriteInteger(u"\\root\\part.Colors", 0b110);
  f.Lines({u"part.Colors"});
  f.Saver->LoadValues();
  EXPECT_EQ(f.Part->Colors, (TTestColors{tcGreen, tcBlue}));
  f.Storage->WriteInteger(u"\\root\\part.Colors", -1);  // bits beyond the members are dropped
  f.Saver->LoadValues();
  EXPECT_EQ(f.Part->Colors, (TTestColors{tcRed, tcGreen, tcBlue}));
}

TEST(TrsPropSaver, ComponentReferencesAcrossForms) {
  SaverForm f;
  // This form has no owner, so the holder destroys it, together with the component it owns, at the
  // end of the test.
  Owned<TForm> otherForm(new TForm(nullptr));
  otherForm->SetName(u"OtherForm");
  auto* far = new TComponent(otherForm.get());
  far->SetName(u"far");
  f.Part->SetLink(far);
  f.Lines({u"part.Link"});
  f.Saver->SaveValues();
  // A component outside the saver's own form is stored with its form's name in front, so that the
  // load knows where to look.
  EXPECT_EQ(U8(f.Text(u"part.Link")), "OtherForm.far");
  // The link is cleared before each load, otherwise the reference left from the step before would
  // pass for one that was resolved.
  f.Part->SetLink(nullptr);
  f.Saver->LoadValues();
  EXPECT_EQ(f.Part->Link(), far);

  // The form part matches exactly, the component part with case ignored.
  f.Part->SetLink(nullptr);
  f.Storage->WriteString(u"\\root\\part.Link", u"OtherForm.FAR");
  f.Saver->LoadValues();
  EXPECT_EQ(f.Part->Link(), far);
  f.Part->SetLink(nullptr);
  f.Storage->WriteString(u"\\root\\part.Link", u"otherform.far");
  f.Saver->LoadValues();
  EXPECT_EQ(f.Part->Link(), nullptr);

  // A nil reference has no value: its key goes.
  f.Saver->SaveValues();
  EXPECT_FALSE(f.Has(u"part.Link"));
}

TEST(TrsPropSaver, PersistentObjectsAndWholeComponentsGoThroughTheComponentStream) {
  SaverForm f;
  f.Part->Font()->SetName(u"Courier");
  f.Part->Font()->SetStyle({fsBold});
  f.Part->Count = 9;
  f.Part->Text = u"whole";
  // The first line stores one object property of the component, the second the component itself.
  // Both end as binary buffers, since neither has a single text or number as its value.
  f.Lines({u"part.Font", u"part"});
  f.Saver->SaveValues();
  EXPECT_EQ(f.TypeOf(u"part.Font"), kvBuffer);
  EXPECT_EQ(f.TypeOf(u"part"), kvBuffer);

  // Each value checked below is changed first, so that finding the old one again proves it came
  // from the storage.
  f.Part->Font()->SetName(u"Arial");
  f.Part->Font()->SetStyle({});
  f.Part->Count = 0;
  f.Part->Text.clear();
  f.Saver->LoadValues();
  EXPECT_EQ(U8(f.Part->Font()->Name()), "Courier");
  EXPECT_EQ(f.Part->Font()->Style(), TFontStyles{fsBold});
  EXPECT_EQ(f.Part->Count, 9);
  EXPECT_EQ(U8(f.Part->Text), "whole");
  // The load writes into the existing component: the form still finds the same object under the
  // same name, so pointers to it stay valid.
  EXPECT_EQ(f.Form->FindComponent(u"part"), f.Part);
}

TEST(TrsPropSaver, DamagedComponentStreamEndsTheLoadWithTheReadersError) {
  SaverForm f;
  // A single byte is no complete component stream. The reader's exception leaves LoadValues with
  // its own message, and the loading state is cleared on the way out.
  f.Storage->WriteBuffer(u"\\root\\part.Font", "\x07", 1);
  f.Lines({u"part.Font"});
  EXPECT_EQ(MessageOf<EReadError>([&] { f.Saver->LoadValues(); }), "Stream read error");
  EXPECT_EQ(f.Saver->States(), TrsPropSaverStates{});
}

// ---- Collections --------------------------------------------------------------------------------

TEST(TrsPropSaver, CollectionsHoldOneQuotedFieldPerItem) {
  SaverForm f;
  for (const char16_t* caption : {u"a", u"b", u"c"}) {
    auto* item = static_cast<TTestItem*>(f.Part->Items()->Add());
    item->Caption = caption;
    // The index starts at 0, so the three sizes are 1, 2 and 3.
    item->Size = item->Index() + 1;
  }
  // The segment after the collection names a property of its items. One key therefore holds that
  // property for all the items, a field for each in index order.
  f.Lines({u"part.Items.Caption", u"part.Items.Size", u"part.Items.Missing"});
  f.Saver->SaveValues();
  EXPECT_EQ(U8(f.Text(u"part.Items.Caption")), "\"a,b,c\"");
  EXPECT_EQ(U8(f.Text(u"part.Items.Size")), "\"1,2,3\"");
  EXPECT_EQ(U8(f.Text(u"part.Items.Missing")), "\",,\"");  // no value: an empty field per item

  f.Lines({u"part.Items.Caption", u"part.Items.Size"});
  f.Storage->WriteString(u"\\root\\part.Items.Caption", u"\"x,y\"");
  // Fields without the outer quotes are read the same way. Both keys hold two fields, so the two
  // lines agree on the item count that the load sets.
  f.Storage->WriteString(u"\\root\\part.Items.Size", u"7,8");
  f.Saver->LoadValues();
  ASSERT_EQ(f.Part->Items()->Count(), 2);  // the third item is removed
  EXPECT_EQ(U8(f.Part->Item(0)->Caption), "x");
  EXPECT_EQ(U8(f.Part->Item(1)->Caption), "y");
  EXPECT_EQ(f.Part->Item(1)->Size, 8);

  f.Storage->WriteString(u"\\root\\part.Items.Caption", u"\"p,q,r\"");
  f.Lines({u"part.Items.Caption"});
  f.Saver->LoadValues();
  ASSERT_EQ(f.Part->Items()->Count(), 3);  // items are added
  EXPECT_EQ(U8(f.Part->Item(2)->Caption), "r");
}

TEST(TrsPropSaver, CollectionItemCountKeptUnderNotRestoreCollectionItemsCount) {
  SaverForm f;
  // The option is added to those already set, so nothing else about the saver changes. With it the
  // fields are matched to existing items by index: the third field of "p,q,r" has no item and is
  // dropped, and the single field "z" later changes item 0 while item 1 keeps its "q".
  f.Saver->SetOptions(f.Saver->Options() + TrsPropSaverOptions{poNotRestoreCollectionItemsCount});
  f.Part->Items()->Add();
  f.Part->Items()->Add();
  f.Lines({u"part.Items.Caption"});
  f.Storage->WriteString(u"\\root\\part.Items.Caption", u"\"p,q,r\"");
  f.Saver->LoadValues();
  ASSERT_EQ(f.Part->Items()->Count(), 2);
  EXPECT_EQ(U8(f.Part->Item(1)->Caption), "q");
  f.Storage->WriteString(u"\\root\\part.Items.Caption", u"z");
  f.Saver->LoadValues();
  ASSERT_EQ(f.Part->Items()->Count(), 2);
  EXPECT_EQ(U8(f.Part->Item(0)->Caption), "z");
  EXPECT_EQ(U8(f.Part->Item(1)->Caption), "q");
}

TEST(TrsPropSaver, EmptyCollectionStoresTheEmptyText) {
  SaverForm f;
  f.Lines({u"part.Items.Caption"});
  f.Saver->SaveValues();
  // The type check shows that a key exists. The empty text alone would look the same as a missing
  // key read with an empty default.
  EXPECT_EQ(f.TypeOf(u"part.Items.Caption"), kvString);
  EXPECT_EQ(U8(f.Text(u"part.Items.Caption")), "");
  // The item gives the load something to remove: an empty text stands for no items, not for one
  // item with an empty caption.
  f.Part->Items()->Add();
  f.Saver->LoadValues();
  EXPECT_EQ(f.Part->Items()->Count(), 0);
}

// ---- Entry parameters and default texts ---------------------------------------------------------

TEST(TrsPropSaver, DisabledLinesAreNeverLoadedAndLoseTheirKeyOnSave) {
  // A line holds the property path, a quoted default text, a quoted substitute name and a group of
  // letters. The first letter is E for enabled or D for disabled. The second is P for a property,
  // C for a custom value, U for a user value or V for a variable. The third is R for load only, W
  // for save only or D for both, and a C after these asks for encryption.
  SaverForm f;
  f.Storage->WriteInteger(u"\\root\\part.Count", 3);
  f.Lines({u"part.Count,\"\",\"\",DPD"});
  f.Saver->LoadValues();
  EXPECT_EQ(f.Part->Count, 0);
  f.Saver->SaveValues();
  EXPECT_FALSE(f.Has(u"part.Count"));
}

TEST(TrsPropSaver, ReadOnlyAndWriteOnlyLines) {
  SaverForm f;
  f.Storage->WriteInteger(u"\\root\\part.Count", 3);
  f.Storage->WriteString(u"\\root\\part.Text", u"stored");
  f.Lines({u"part.Count,\"\",\"\",EPR", u"part.Text,\"\",\"\",EPW"});
  f.Saver->LoadValues();
  EXPECT_EQ(f.Part->Count, 3);      // psRead: loaded
  EXPECT_EQ(U8(f.Part->Text), "");  // psWrite: not loaded
  // Both properties now differ from their keys, so a save that wrote the load-only line would
  // leave 8 in place of 3.
  f.Part->Count = 8;
  f.Part->Text = u"mine";
  f.Saver->SaveValues();
  EXPECT_EQ(U8(f.Text(u"part.Count")), "3");    // psRead: the key stays as it was
  EXPECT_EQ(U8(f.Text(u"part.Text")), "mine");  // psWrite: saved
}

TEST(TrsPropSaver, DefaultTextsWithoutStoreDefValues) {
  SaverForm f;
  // Clearing the options drops poStoreDefValues, after which a value equal to its default text is
  // not kept in the storage.
  f.Saver->SetOptions({});
  f.Lines({u"part.Text,\"Hello\",\"\",", u"part.Color,\"tcred\",\"\",", u"part.Ansi"});
  const struct {
    const char16_t* Text;
    TTestColor Color;
    bool TextStored, ColorStored;
  } cases[] = {
      {u"HELLO", tcRed, false, false},  // equal in any letter case: no key
      {u"hello", tcBlue, false, true},
      {u"Hello!", tcGreen, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.Text));
    // The old key is written anew in each round, so its absence after the save shows that the key
    // was deleted and not merely left unwritten.
    f.Storage->WriteString(u"\\root\\part.Text", u"old");
    f.Part->Text = c.Text;
    f.Part->Color = c.Color;
    f.Saver->SaveValues();
    EXPECT_EQ(f.Has(u"part.Text"), c.TextStored);
    EXPECT_EQ(f.Has(u"part.Color"), c.ColorStored);
    EXPECT_FALSE(f.Has(u"part.Ansi"));  // an empty value equals the empty default
  }
  f.Part->Ansi = "x";
  f.Saver->SaveValues();
  EXPECT_EQ(U8(f.Text(u"part.Ansi")), "x");

  // With the option back, values equal to their defaults are stored too, even the empty text of
  // Ansi.
  f.Saver->SetOptions({poStoreDefValues});
  f.Part->Text = u"hello";
  f.Part->Ansi.clear();
  f.Saver->SaveValues();
  EXPECT_EQ(U8(f.Text(u"part.Text")), "hello");
  EXPECT_EQ(f.TypeOf(u"part.Ansi"), kvString);
}

TEST(TrsPropSaver, MissingKeyTakesTheDefaultTextOrLeavesThePropertyAlone) {
  SaverForm f;
  f.Part->Count = 4;
  f.Part->Text = u"kept";
  // The default text is converted like a stored one, so "12" replaces the 4 in Count. The second
  // line has no default text, which leaves its property untouched.
  f.Lines({u"part.Count,\"12\",\"\",", u"part.Text"});
  f.Saver->LoadValues();
  EXPECT_EQ(f.Part->Count, 12);
  EXPECT_EQ(U8(f.Part->Text), "kept");
  EXPECT_FALSE(f.Has(u"part.Count"));  // a load creates no key
}

// The keys a load takes: a key elsewhere, a default text, a disabled or save-only line are none.
TEST(TrsPropSaver, FoundKeyCountCountsTheKeysALoadTakes) {
  SaverForm f;
  // Of these seven lines two count: part.Count and the one stored under "alias". Ansi is disabled
  // and Color is save-only although both have keys, Ratio has just a default text, and the keys
  // for Flag and Big lie outside the section.
  f.Lines({u"part.Count", u"part.Text,\"\",\"alias\",", u"part.Ansi,\"\",\"\",DPD",
           u"part.Color,\"\",\"\",EPW", u"part.Ratio,\"0.5\",\"\",", u"part.Flag", u"part.Big"});
  EXPECT_EQ(f.Saver->FoundKeyCount(), 0);
  for (const char16_t* key : {u"part.Count", u"alias", u"part.Ansi", u"part.Color"})
    f.Storage->WriteString(u"\\root\\" + WideString(key), u"1");
  f.Storage->WriteString(u"\\part.Flag", u"True");         // not in the root section
  f.Storage->WriteString(u"\\root\\sub\\part.Big", u"1");  // nor below it
  // The storage's current root differs from the saver's here. The count has to use the saver's own
  // section and leave the storage's root as it found it.
  f.Storage->SetRootSection(u"elsewhere");
  EXPECT_EQ(f.Saver->FoundKeyCount(), 2);
  EXPECT_EQ(U8(f.Storage->RootSection()), "elsewhere");
  f.Saver->SetStorage(nullptr);
  EXPECT_EQ(f.Saver->FoundKeyCount(), 0);
}

TEST(TrsPropSaver, SubstituteNamesStoreUnderTheSubstitute) {
  SaverForm f;
  f.Part->Text = u"value";
  f.Lines({u"part.Text,\"\",\"alias\","});
  f.Saver->SaveValues();
  EXPECT_EQ(U8(f.Text(u"alias")), "value");
  EXPECT_FALSE(f.Has(u"part.Text"));
  f.Storage->WriteString(u"\\root\\alias", u"back");
  f.Saver->LoadValues();
  EXPECT_EQ(U8(f.Part->Text), "back");
}

TEST(TrsPropSaver, CustomValuesResolveFromTheNameAndUserValuesReceiveTheKeyName) {
  SaverForm f;
  auto* addIn = new TTestAddIn(f.Form.get());
  // The custom line names no published property: its path is resolved to the component part, and
  // the provider receives that component with the remaining name "Whatever". The user line hands
  // the handler its key name "user" and not the path part.Text.
  f.Lines({u"part.Whatever,\"\",\"custom\",ECD", u"part.Text,\"\",\"user\",EUD", u"missing.X,ECD"});
  f.Storage->WriteString(u"\\root\\custom", u"c1");
  f.Storage->WriteString(u"\\root\\user", u"u1");
  f.Storage->WriteString(u"\\root\\missing.X", u"m");
  Log user;
  f.Saver->SetOnSetUserProperty([&](TObject* sender, const WideString& name, Variant& value) {
    EXPECT_EQ(sender, f.Saver);
    user.push_back("set " + U8(name) + "=" + U8(value.AsWideString()));
    value = Variant(u"changed");  // a copy: nothing comes of it
  });
  f.Saver->SetOnGetUserProperty([&](TObject*, const WideString& name, Variant& value) {
    EXPECT_TRUE(value.IsEmpty());
    user.push_back("get " + U8(name));
    value = Variant(u"u2");
  });

  // Without a provider custom entries do nothing.
  f.Saver->LoadValues();
  EXPECT_TRUE(addIn->Calls.empty());
  f.Saver->SetCustomProperties(addIn);
  f.Saver->LoadValues();
  EXPECT_EQ(addIn->Calls, (Log{"set part Whatever=c1"}));  // missing.X does not resolve
  // User values depend on the handler and not on the provider, so both loads reported one, the
  // first of them without a provider.
  EXPECT_EQ(user, (Log{"set user=u1", "set user=u1"}));

  addIn->Calls.clear();
  // The key takes its type from the Variant the provider returns, so an integer answer makes an
  // integer key.
  addIn->Answer = Variant(int32_t{17});
  f.Saver->SaveValues();
  EXPECT_EQ(addIn->Calls, (Log{"get part Whatever"}));
  EXPECT_EQ(f.TypeOf(u"custom"), kvInteger);
  EXPECT_EQ(U8(f.Text(u"custom")), "17");
  EXPECT_EQ(U8(f.Text(u"user")), "u2");
  // This key was written by hand above. Its path does not resolve, so there is no value to save
  // and the save removes it.
  EXPECT_FALSE(f.Has(u"missing.X"));

  addIn->Answer = Variant();  // the empty Variant is no value
  f.Saver->SaveValues();
  EXPECT_FALSE(f.Has(u"custom"));

  // The provider belongs to the form and may be freed before the saver, which must then not keep a
  // pointer to it.
  Free(addIn);  // the saver drops the provider
  EXPECT_EQ(f.Saver->CustomProperties(), nullptr);
}

// ---- Variables ----------------------------------------------------------------------------------

TEST(TrsPropSaver, VariablesLiveUnderThePreparedRootSection) {
  SaverForm f;
  f.Lines({u"lastdir,\"/home\",\"\",EVD", u"Other,\"\",\"dup\","});
  EXPECT_EQ(U8(f.Saver->GetValue(u"LASTDIR").AsWideString()), "/home");  // the entry's default
  EXPECT_TRUE(f.Saver->GetValue(u"dup").IsEmpty());
  EXPECT_TRUE(f.Saver->GetValue(u"nothing").IsEmpty());
  // Once the key exists it takes precedence over the default text of the line.
  f.Saver->SetValue(u"lastdir", Variant(u"/tmp"));
  EXPECT_EQ(U8(f.Storage->ReadString(u"\\root\\lastdir", u"")), "/tmp");
  EXPECT_EQ(U8(f.Saver->GetValue(u"lastdir").AsWideString()), "/tmp");
  // No line mentions this name: a variable can be set without an entry, and its key takes the type
  // of the Variant.
  f.Saver->SetValue(u"count", Variant(int32_t{3}));
  EXPECT_EQ(f.TypeOf(u"count"), kvInteger);

  f.Saver->SaveValues();  // a variable's key is left to GetValue and SetValue
  EXPECT_EQ(U8(f.Text(u"lastdir")), "/tmp");

  f.Saver->SetStorage(nullptr);
  // Without a storage SetValue does nothing, and GetValue falls back on the line's default,
  // "/home", not on the "/tmp" stored before.
  f.Saver->SetValue(u"x", Variant(int32_t{1}));
  EXPECT_EQ(U8(f.Saver->GetValue(u"lastdir").AsWideString()), "/home");
}

// ---- Paths --------------------------------------------------------------------------------------

TEST(TrsPropSaver, FindInstanceWalksPropertiesAndOwnedComponents) {
  SaverForm f;
  f.Part->Items()->Add();
  // The walk moves from the form to the object that holds the last segment and leaves that segment
  // as the rest. An empty rest means the path named a whole component. A single segment that names
  // no component stays with the form and counts as found, whether or not such a property exists,
  // as "nothing" shows.
  const struct {
    const char16_t* Path;
    bool Found;
    TObject* Instance;
    const char* Rest;
  } cases[] = {
      {u"part.Count", true, f.Part, "Count"},
      {u"PART.Count", true, f.Part, "Count"},
      {u"part", true, f.Part, ""},
      {u"part.", true, f.Part, ""},
      {u"part.Font.Name", true, f.Part->Font(), "Name"},
      {u"part.Items.Caption", true, f.Part->Items(), "Caption"},
      {u"part.Items.Sub.Caption", true, f.Part->Items(), "Sub.Caption"},  // a collection keeps the segment
      {u"part.Font.Bogus.Name", true, f.Part->Font(), "Name"},            // a plain object skips it
      {u"Caption", true, f.Form.get(), "Caption"},
      {u"nothing", true, f.Form.get(), "nothing"},
      {u"saveinfolder.Text", false, nullptr, "Text"},
      {u"part.Link.Name", false, nullptr, "Name"},  // a nil reference
      {u".x", false, nullptr, "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.Path));
    // Both variables are changed by the call, so each case starts again from the form and the full
    // path. When the walk fails the instance comes back null.
    TObject* instance = f.Form.get();
    WideString rest = c.Path;
    EXPECT_EQ(f.Saver->FindInstance(instance, rest), c.Found);
    EXPECT_EQ(instance, c.Instance);
    EXPECT_EQ(U8(rest), c.Rest);
  }
}

TEST(TrsPropSaver, FindGlobalComponentCaseRules) {
  SaverForm f;
  struct TDM : TDataModule {
    explicit TDM(TComponent* o) : TDataModule(o) {}
  };
  Owned<TDataModule> dm(new TDM(nullptr));
  dm->SetName(u"Data1");
  auto* x = new TComponent(dm.get());
  x->SetName(u"x");
  // A name without a dot is looked up in the saver's own form, so "x" finds nothing although Data1
  // owns such a component. A name with a dot picks its form or data module first and then searches
  // only there.
  const struct {
    const char16_t* Value;
    TComponent* Found;
  } cases[] = {
      {u"part", f.Part},
      {u"PART", f.Part},
      {u"SaverTestForm.part", f.Part},
      {u"SaverTestForm.PART", f.Part},
      {u"savertestform.part", nullptr},  // the form part is compared exactly
      {u"SaverTestForm.x", nullptr},     // the matching form answers, even with nothing
      {u"Data1.x", x},
      {u"Data1.X", x},
      {u"DATA1.x", nullptr},
      {u"Nope.part", nullptr},
      {u"x", nullptr},
      {u"", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(f.Saver->rsFindGlobalComponent(c.Value), c.Found) << U8(c.Value);
}

// ---- Property events ----------------------------------------------------------------------------

TEST(TrsPropSaver, OnGetPropertyCanSupplyTheStoredValue) {
  SaverForm f;
  f.Part->Count = 5;
  f.Lines({u"part.Count", u"part.Text"});
  Log calls;
  // The handler gets the object the path resolved to and the last segment as the name. Setting
  // allow to false skips the saver's own read, and the value the handler supplied is stored. For
  // Count it changes neither, so the property's own 5 is saved.
  f.Saver->SetOnGetProperty(
      [&](TObject* sender, TObject* instance, const WideString& name, Variant& value, bool& allow) {
        EXPECT_EQ(sender, f.Saver);
        EXPECT_EQ(instance, f.Part);
        EXPECT_TRUE(value.IsEmpty());  // no entry sees the value of the one before
        EXPECT_TRUE(allow);
        calls.push_back(U8(name));
        if (name == u"Text") {
          value = Variant(u"from handler");
          allow = false;
        }
      });
  f.Saver->SaveValues();
  EXPECT_EQ(calls, (Log{"Count", "Text"}));
  EXPECT_EQ(U8(f.Text(u"part.Count")), "5");
  EXPECT_EQ(U8(f.Text(u"part.Text")), "from handler");
}

TEST(TrsPropSaver, HandlerThatReadsAVariableDoesNotConfuseTheEntry) {
  SaverForm f;
  f.Saver->SetOptions({});
  f.Part->Text = u"hello";
  f.Part->Count = 1;
  // The two lines have different defaults on purpose. The nested GetValue ends its parsing at the
  // second line, whose default is empty. If the save then compared "hello" with that, it would
  // store the key, but compared with "Hello" it must not.
  f.Lines({u"part.Text,\"Hello\",\"\",", u"part.Count"});
  f.Saver->SetOnGetProperty([&](TObject*, TObject*, const WideString&, Variant&, bool&) {
    f.Saver->GetValue(u"anything");  // parses every line again
  });
  f.Saver->SaveValues();
  EXPECT_FALSE(f.Has(u"part.Text"));  // still compared with its own default
  EXPECT_TRUE(f.Has(u"part.Count"));
}

TEST(TrsPropSaver, OnSetPropertyCanRefuseButNotChangeTheValue) {
  SaverForm f;
  f.Storage->WriteInteger(u"\\root\\part.Count", 3);
  f.Storage->WriteString(u"\\root\\part.Text", u"stored");
  f.Lines({u"part.Count", u"part.Text"});
  // The handler receives a copy of the value, so the 99 is lost and the stored 3 is applied.
  // Setting allow to false keeps the property as it was.
  f.Saver->SetOnSetProperty(
      [&](TObject*, TObject* instance, const WideString& name, Variant& value, bool& allow) {
        EXPECT_EQ(instance, f.Part);
        if (name == u"Count") {
          EXPECT_EQ(value.AsInteger(), 3);
          value = Variant(int32_t{99});  // not applied
        } else {
          allow = false;
        }
      });
  f.Saver->LoadValues();
  EXPECT_EQ(f.Part->Count, 3);
  EXPECT_EQ(U8(f.Part->Text), "");
}

TEST(TrsPropSaver, PublishedPropertiesOutsideTheList) {
  SaverForm f;
  f.Part->Count = 6;
  Variant v;
  // These calls resolve a path from the form without a line in the list and act directly on the
  // component, converting a text to the enumeration where needed. They return false when the path
  // leads nowhere, and no key is created.
  EXPECT_TRUE(f.Saver->GetPublishProperty(u"part.Count", v));
  EXPECT_EQ(v.AsInteger(), 6);
  EXPECT_TRUE(f.Saver->SetPublishProperty(u"part.Color", Variant(u"tcGreen")));
  EXPECT_EQ(f.Part->Color, tcGreen);
  EXPECT_FALSE(f.Saver->GetPublishProperty(u"none.Count", v));
  EXPECT_FALSE(f.Saver->SetPublishProperty(u"none.Count", Variant(int32_t{1})));
  EXPECT_EQ(f.Storage->TotalKeyCount(), 0);
}

// ---- Events, states, failures -------------------------------------------------------------------

TEST(TrsPropSaver, EventsAndStatesAroundLoadAndSave) {
  SaverForm f;
  Log log;
  // This builds a handler that logs its label with L while loading and S while saving. The label
  // is captured by value because the parameter is gone when the handler runs, while the log and
  // the form outlive the saver's calls.
  auto note = [&](const char* what) {
    return [&log, &f, what](TObject* sender) {
      EXPECT_EQ(sender, f.Saver);
      const TrsPropSaverStates states = f.Saver->States();
      log.push_back(std::string(what) + " [" + (states.Contains(psLoadValues) ? "L" : "") +
                    (states.Contains(psSaveValues) ? "S" : "") + "]");
    };
  };
  f.Saver->SetOnBeforeLoad(note("before load"));
  f.Saver->SetOnAfterLoad(note("after load"));
  f.Saver->SetOnBeforeSave(note("before save"));
  f.Saver->SetOnAfterSave(note("after save"));
  f.Saver->LoadValues();
  f.Saver->SaveValues();
  f.Saver->SetStorage(nullptr);  // without a storage only the events
  f.Saver->LoadValues();
  EXPECT_EQ(log, (Log{"before load [L]", "after load [L]", "before save [S]", "after save [S]",
                      "before load [L]", "after load [L]"}));
  EXPECT_EQ(f.Saver->States(), TrsPropSaverStates{});
}

TEST(TrsPropSaver, FailingLineEndsTheLoadAfterTheAfterEvent) {
  SaverForm f;
  f.Storage->WriteString(u"\\root\\part.Count", u"abc");
  f.Storage->WriteString(u"\\root\\part.Text", u"later");
  // The failing line comes first, so that an empty Text shows the load stopped there and never
  // reached "later". The after event still runs once and the state is cleared.
  f.Lines({u"part.Count", u"part.Text"});
  int after = 0;
  f.Saver->SetOnAfterLoad([&](TObject*) { ++after; });
  EXPECT_EQ(MessageOf<EConvertError>([&] { f.Saver->LoadValues(); }), "'abc' is not a valid integer value");
  EXPECT_EQ(after, 1);
  EXPECT_EQ(f.Saver->States(), TrsPropSaverStates{});
  EXPECT_EQ(U8(f.Part->Text), "");  // the lines after it are not processed
}

// The error names the entry whose value was refused (its property path, whatever the key is
// called), beside the message, which stays as the property's conversion gave it.
TEST(TrsPropSaver, FailingLineIsNamedBesideTheMessage) {
  SaverForm f;
  f.Storage->WriteString(u"\\root\\part.Text", u"fine");
  f.Storage->WriteString(u"\\root\\count", u"12x");
  // The first line loads without trouble, so the reported item must follow the line being
  // processed. The second has the key "count", which shows that the error carries the property
  // path and not the key name.
  f.Lines({u"part.Text", u"part.Count,\"\",\"count\","});
  try {
    f.Saver->LoadValues();
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'12x' is not a valid integer value");
    EXPECT_EQ(U8(e.Item()), "part.Count");
  }
}

TEST(TrsPropSaver, FailingBeforeOrAfterEventLeavesNoStateBehind) {
  SaverForm f;
  f.Saver->SetOnBeforeSave([](TObject*) { throw Exception(WideString(u"before")); });
  EXPECT_EQ(MessageOf([&] { f.Saver->SaveValues(); }), "before");
  EXPECT_EQ(f.Saver->States(), TrsPropSaverStates{});
  // The first handler has to go, otherwise its exception would end the save before the after event
  // is reached.
  f.Saver->SetOnBeforeSave(nullptr);
  f.Saver->SetOnAfterSave([](TObject*) { throw Exception(WideString(u"after")); });
  EXPECT_EQ(MessageOf([&] { f.Saver->SaveValues(); }), "after");
  EXPECT_EQ(f.Saver->States(), TrsPropSaverStates{});
}

// ---- Encrypted keys -----------------------------------------------------------------------------

TEST(TrsPropSaver, EncryptedEntriesAreListedOnceWithTheEncryptor) {
  SaverForm f;
  f.Lines({u"part.Text,\"\",\"\",EPDC", u"part.Count"});
  f.Saver->SaveValues();  // no encryptor: nothing to list
  auto* encryptor = new TrsEncryptor(f.Form.get());
  f.Storage->SetEncryptor(encryptor);
  // This entry lacks the leading backslash the saver puts in front of its own keys. It must still
  // count as the same key, or part.Count would be listed twice.
  encryptor->EncryptKeys()->Add(u"root\\part.Count");
  f.Saver->SaveValues();
  f.Saver->SaveValues();
  f.Saver->AddEncryptKey(u"part.Count");  // listed already without the leading backslash
  f.Saver->AddEncryptKey(u"PART.TEXT");   // the list compares with case ignored
  // The form placement key is listed once both options are set, the one that stores the placement
  // and the one that encrypts it.
  f.Saver->SetOptions({poStoreFormPlacement, poEncryptFormPlacement});
  f.Saver->SaveValues();
  const TStrings& keys = *encryptor->EncryptKeys();
  // The three are the entry added by hand, part.Text from the first save with the encryptor, and
  // the form placement from the last. The repeated saves and the two AddEncryptKey calls add
  // nothing.
  ASSERT_EQ(keys.Count(), 3);
  EXPECT_EQ(U8(keys[1]), "\\root\\part.Text");
  EXPECT_EQ(U8(keys[2]), "\\root\\FormPlacement");
}

// ---- Options ------------------------------------------------------------------------------------

TEST(TrsPropSaver, OptionsAndPlacementOptionsFollowEachOther) {
  TComponent owner(nullptr);
  auto* s = new TrsPropSaver(&owner);
  const TrsPropSaverFormPlacements all{pfpPlacement, pfpSize, pfpState};
  EXPECT_EQ(s->Options(), (TrsPropSaverOptions{poStoreFormPlacement, poStoreDefValues}));
  EXPECT_EQ(s->FormPlacementOptions(), all);
  EXPECT_TRUE(s->Active());
  EXPECT_EQ(s->WhenLoad(), wlManual);
  EXPECT_EQ(s->WhenSave(), wsManual);
  // Choosing fewer parts keeps poStoreFormPlacement set as long as one part remains. Clearing that
  // option empties the parts, and setting it again brings back all three, not the earlier
  // selection. An empty selection in turn clears the option.
  s->SetFormPlacementOptions({pfpSize});
  EXPECT_EQ(s->Options(), (TrsPropSaverOptions{poStoreFormPlacement, poStoreDefValues}));
  s->SetOptions({poStoreDefValues});
  EXPECT_EQ(s->FormPlacementOptions(), TrsPropSaverFormPlacements{});
  s->SetOptions({poStoreDefValues, poEncryptFormPlacement});  // placement unchanged: no effect
  EXPECT_EQ(s->FormPlacementOptions(), TrsPropSaverFormPlacements{});
  s->SetOptions({poStoreFormPlacement});
  EXPECT_EQ(s->FormPlacementOptions(), all);
  s->SetFormPlacementOptions({});
  EXPECT_EQ(s->Options(), TrsPropSaverOptions{});
  s->SetFormPlacementOptions({pfpState});
  EXPECT_EQ(s->Options(), TrsPropSaverOptions{poStoreFormPlacement});
}

TEST(TrsPropSaver, SaverActiveLeavesTheClientFlagAlone) {
  SaverForm f;
  f.Saver->SetActive(false);
  EXPECT_FALSE(f.Saver->Active());
  // The cast reaches the Active flag of the storage client base, which is separate from the
  // saver's own. Switching the saver off therefore leaves it registered with the storage.
  EXPECT_TRUE(static_cast<TrsStorageClient*>(f.Saver)->Active());
  EXPECT_EQ(f.Storage->ClientList().IndexOf(f.Saver), 0);
  // The storage may be freed before the saver, which must then hold no pointer to it.
  Free(f.Storage);  // the saver drops the storage
  EXPECT_EQ(f.Saver->Storage(), nullptr);
}
