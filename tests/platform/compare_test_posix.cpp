// The ICU collator behind name comparison on Linux and its ASCII fast path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Unicode.h"
#include "platform/locale/Compare.h"
#include "platform/locale/IcuCollator_posix.h"

using namespace vlmx;

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

// Names like the system's keys, with every printable ASCII character in the mix and a bias
// towards letters, digits and the separators names really use.
class NameGenerator {
 public:
  explicit NameGenerator(uint32_t seed) : FRandom(seed) {}

  WideString Name() {
    std::uniform_int_distribution<int> length(0, 12);
    WideString s;
    for (int n = length(FRandom); n > 0; --n) s += Char();
    return s;
  }

  // A second name related to the first: equal but for case, differing late, a prefix, or
  // unrelated.
  WideString Related(const WideString& a) {
    WideString b = a;
    switch (std::uniform_int_distribution<int>(0, 5)(FRandom)) {
      case 0:
        for (auto& c : b)
          if (std::isalpha(c) && Coin()) c ^= 0x20;
        break;
      case 1:
        if (!b.empty()) b.back() = Char();
        break;
      case 2:
        b += Char();
        break;
      case 3:
        if (!b.empty()) b.pop_back();
        break;
      case 4:
        if (!b.empty()) b[std::uniform_int_distribution<size_t>(0, b.size() - 1)(FRandom)] = Char();
        break;
      default:
        b = Name();
    }
    return b;
  }

 private:
  bool Coin() { return std::uniform_int_distribution<int>(0, 1)(FRandom) == 1; }
  char16_t Char() {
    static const std::string common = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._- ";
    // Now and then a character the fast path must not decide alone: accents and marks that
    // join the letter before them in some locales, a middle dot, an ignorable control.
    static const char16_t rare[] = {u'\u00b7', u'\u0301', u'\u030c', u'\u0327',
                                    u'\u00e9', u'\u00c5', u'\u0001'};
    const int pick = std::uniform_int_distribution<int>(0, 99)(FRandom);
    if (pick < 2) return rare[std::uniform_int_distribution<size_t>(0, std::size(rare) - 1)(FRandom)];
    if (pick < 75) return common[std::uniform_int_distribution<size_t>(0, common.size() - 1)(FRandom)];
    return static_cast<char16_t>(std::uniform_int_distribution<int>(0x20, 0x7E)(FRandom));
  }
  std::mt19937 FRandom;
};

// Every pair the fast path answers must get the collator's answer; returns how many it answered.
int CheckFastPath(const TIcuNameCollator& collator, int pairs, uint32_t seed) {
  NameGenerator gen(seed);
  int answered = 0;
  for (int i = 0; i < pairs; ++i) {
    const WideString a = gen.Name();
    const WideString b = gen.Related(a);
    const int slow = Sign(collator.CompareSlow(a, b));
    const int fast = collator.CompareFast(a, b);
    if (fast != TIcuNameCollator::kNoFastAnswer) {
      ++answered;
      EXPECT_EQ(fast, slow) << collator.LocaleName() << ": \"" << WideToUtf8(a) << "\" vs \"" << WideToUtf8(b)
                            << "\"";
    }
    EXPECT_EQ(Sign(collator.Compare(a, b)), slow);
    if (::testing::Test::HasFailure()) return answered;
  }
  return answered;
}

class ScopedEnv {
 public:
  explicit ScopedEnv(const char* name) : FName(name) {
    if (const char* v = std::getenv(name)) FOld = v;
  }
  ~ScopedEnv() {
    if (FOld)
      setenv(FName, FOld->c_str(), 1);
    else
      unsetenv(FName);
  }
  void Set(const char* value) {
    if (value)
      setenv(FName, value, 1);
    else
      unsetenv(FName);
  }

 private:
  const char* FName;
  std::optional<std::string> FOld;
};

}  // namespace

TEST(IcuNameCollator, EveryPrintableAsciiCharacterIsFastInEnglish) {
  const TIcuNameCollator collator("en_US");
  for (char16_t c = 0x20; c < 0x7F; ++c) EXPECT_NE(collator.FastRank(c), 0) << static_cast<char>(c);
  EXPECT_EQ(collator.FastRank(u'a'), collator.FastRank(u'A'));
  EXPECT_LT(collator.FastRank(u'_'), collator.FastRank(u'.'));  // ICU: "a_b" before "a.b"
  EXPECT_LT(collator.FastRank(u'9'), collator.FastRank(u'a'));
  EXPECT_EQ(collator.FastRank(u'\x01'), 0);  // ignorable control: left to the collator
  EXPECT_EQ(collator.FastRank(u'\u00e9'), 0);
}

TEST(IcuNameCollator, FastPathOrdersExactlyAsTheCollator) {
  const TIcuNameCollator collator("en_US");
  const int pairs = 30000;
  // Nearly every pair is answered by the fast path (all but some with a rare character early).
  EXPECT_GT(CheckFastPath(collator, pairs, 20240611), pairs * 9 / 10);
}

TEST(IcuNameCollator, FastPathMatchesTheCollatorInTailoredLocales) {
  // Contractions ("ch", "cs", "aa"), secondary tailorings (Lithuanian 'y'), ignorable
  // punctuation (Thai), script reordering and an unknown locale (root).
  for (const char* locale :
       {"de_DE", "sv_SE", "da_DK", "cs_CZ", "sk_SK", "hu_HU", "lt_LT", "th_TH", "tr_TR", "et_EE", "cy_GB",
        "zh_CN", "ja_JP", "fr_CA", "es@collation=traditional", "en@colNumeric=yes", "en@colAlternate=shifted",
        "en@colCaseLevel=yes", "xx_YY"}) {
    const TIcuNameCollator collator(locale);
    CheckFastPath(collator, 3000, 7);
    if (HasFailure()) return;
  }
  // The table computed from the collator, where the root table's order does not hold and as
  // the locales above would have it.
  for (const char* locale : {"en@colReorder=latn-punct", "cs_CZ", "tr_TR", "th_TH"}) {
    const TIcuNameCollator collator(locale, TIcuNameCollator::roComputed);
    CheckFastPath(collator, 3000, 7);
    if (HasFailure()) return;
  }
  // The locales with ASCII contractions leave their first letters to the collator.
  EXPECT_EQ(TIcuNameCollator("cs_CZ").FastRank(u'c'), 0);
  EXPECT_EQ(TIcuNameCollator("da_DK").FastRank(u'a'), 0);
  EXPECT_EQ(TIcuNameCollator("en@colNumeric=yes").FastRank(u'7'), 0);
}

TEST(IcuNameCollator, BuiltInRootTableIsWhatTheCollatorComputes) {
  // The table made at build time, checked against this ICU; for locales that tailor nothing
  // it is used as it is.
  for (const char* locale : {"", "root", "en_US", "en_GB", "en_IN", "de_DE", "fr_CA", "xx_YY"}) {
    const TIcuNameCollator built(locale), computed(locale, TIcuNameCollator::roComputed);
    EXPECT_EQ(built.RankOrigin(), TIcuNameCollator::roRootTable) << locale;
    EXPECT_EQ(computed.RankOrigin(), TIcuNameCollator::roComputed) << locale;
    for (char16_t c = 0; c < 128; ++c) {
      EXPECT_EQ(built.FastRank(c), computed.FastRank(c)) << locale << " " << int(c);
      EXPECT_EQ(built.FastUnlessNonAsciiFollows(c), computed.FastUnlessNonAsciiFollows(c))
          << locale << " " << int(c);
    }
  }
}

TEST(IcuNameCollator, EnglishOpensItsCollatorOnlyWhenTheFastPathCannotAnswer) {
  // English takes the root table without asking ICU; what the table can't answer still goes to
  // the collator, in the instance and in its clones. en_US_POSIX orders ASCII by code point.
  const TIcuNameCollator english("en_US");
  const auto clone = english.Clone();
  for (const TIcuNameCollator* c : {&english, static_cast<const TIcuNameCollator*>(clone.get())}) {
    EXPECT_EQ(c->CompareFast(u"\u00e9", u"f"), TIcuNameCollator::kNoFastAnswer);
    EXPECT_EQ(c->Compare(u"\u00e9", u"f"), -1);
    EXPECT_EQ(c->Compare(u"E", u"\u00e9"), -1);
    EXPECT_EQ(c->Compare(u"a", u"B"), -1);
  }
  EXPECT_EQ(TIcuNameCollator("en_US_POSIX").Compare(u"a", u"B"), 1);
}

TEST(IcuNameCollator, RootTableAdaptsToTheLocalesTailoring) {
  // Against the table computed from the collator itself: the same fast characters in the same
  // order, but for an ASCII character that the locale maps anew, which is left to the collator.
  // Where the root table's order does not hold, the table is computed.
  constexpr auto kRoot = TIcuNameCollator::roRootTable;
  struct Case {
    const char* locale;
    TIcuNameCollator::TRankOrigin origin;
    const char16_t* slowerThanComputed;  // fast when computed, left to the collator here
  } cases[] = {
      {"sv_SE", kRoot, u""},                     // "a\u030a" and others: 'a' fast before ASCII only
      {"da_DK", kRoot, u""},                     // "aa"
      {"cs_CZ", kRoot, u""},                     // "ch"
      {"hu_HU", kRoot, u""},                     // "cs", "dzs", "gy", "ny", ...
      {"cy_GB", kRoot, u""},                     // "ch", "dd", "ff", "ng", ...
      {"es@collation=traditional", kRoot, u""},  // "ch", "ll"
      {"tr_TR", kRoot, u"I"},                    // 'I' is the capital of '\u0131'
      {"lt_LT", kRoot, u""},                     // 'y' next to 'i', at the secondary level
      {"et_EE", kRoot, u"Zz"},                   // 'z' after 's'
      {"zh_CN", kRoot, u""},                     // reorders Han; contractions of U+FDD0
      {"ja_JP", kRoot, u""},                     // imports rules with prefix contexts
      {"ru_RU", kRoot, u""},                     // reorders Cyrillic
      {"th_TH", kRoot, u""},                     // punctuation ignorable
      {"en@colNumeric=yes", kRoot, u""},
      {"en@colAlternate=shifted", kRoot, u""},
      {"en@colCaseLevel=yes", kRoot, u""},
      {"en@colReorder=latn-punct", TIcuNameCollator::roComputed, u""},  // letters before punctuation
  };
  for (const auto& c : cases) {
    const TIcuNameCollator built(c.locale), computed(c.locale, TIcuNameCollator::roComputed);
    EXPECT_EQ(built.RankOrigin(), c.origin) << c.locale;
    const WideStringView slower(c.slowerThanComputed);
    for (char16_t x = 0; x < 128; ++x) {
      const bool fast = computed.FastRank(x) != 0 && slower.find(x) == WideStringView::npos;
      EXPECT_EQ(built.FastRank(x) != 0, fast) << c.locale << " " << int(x);
      EXPECT_EQ(built.FastUnlessNonAsciiFollows(x), fast && computed.FastUnlessNonAsciiFollows(x))
          << c.locale << " " << int(x);
      for (char16_t y = 0; y < x; ++y) {
        if (built.FastRank(x) != 0 && built.FastRank(y) != 0) {
          EXPECT_EQ(Sign(built.FastRank(x) - built.FastRank(y)),
                    Sign(computed.FastRank(x) - computed.FastRank(y)))
              << c.locale << " " << int(x) << " " << int(y);
        }
      }
    }
  }
  // Spot checks: what each tailoring takes out of the fast path.
  EXPECT_EQ(TIcuNameCollator("cs_CZ").FastRank(u'c'), 0);
  EXPECT_NE(TIcuNameCollator("cs_CZ").FastRank(u'h'), 0);
  EXPECT_EQ(TIcuNameCollator("da_DK").FastRank(u'a'), 0);
  EXPECT_EQ(TIcuNameCollator("tr_TR").FastRank(u'I'), 0);
  EXPECT_NE(TIcuNameCollator("tr_TR").FastRank(u'i'), 0);
  EXPECT_EQ(TIcuNameCollator("lt_LT").FastRank(u'y'), 0);
  EXPECT_TRUE(TIcuNameCollator("sv_SE").FastUnlessNonAsciiFollows(u'a'));
  EXPECT_EQ(TIcuNameCollator("th_TH").FastRank(u'.'), 0);
  EXPECT_EQ(TIcuNameCollator("en@colNumeric=yes").FastRank(u'7'), 0);
}

TEST(IcuNameCollator, TailoredStringsLeaveTheirFirstCharacterToTheCollator) {
  // Rules the locales don't have. A prefix context ('h' after 'c') and a contraction ("ch")
  // look alike in the tailored set: both leave 'c' to the collator, which is enough for the
  // context (the fast path can't read 'h' after 'c' without reading 'c'); the computed table
  // leaves out 'h' instead. A character mapped anew is left to the collator.
  struct Case {
    const char16_t* rules;
    const char16_t* slow;          // not fast in the table derived from the root table
    const char16_t* computedSlow;  // not fast in the table computed from the collator
    const char16_t* followed;      // fast before ASCII only, in the derived table
  } cases[] = {
      {u"&h < ch", u"c", u"c", u""},          // contraction
      {u"&x < c|h", u"c", u"h", u""},         // prefix context
      {u"&x < ab|c", u"a", u"c", u""},        // longer prefix context
      {u"&x < c|hq", u"c", u"hq", u""},       // prefix context with a contraction
      {u"&z < a\u0308", u"", u"", u"a"},      // contraction with a mark
      {u"&x < \u00e9|a", u"", u"a", u"e"},    // context after a non-ASCII character (also "e\u0301")
      {u"&a < b", u"b", u"", u""},            // a letter mapped anew
      {u"&[before 1]a < q", u"q", u"", u""},  // ... before another
  };
  // Every string of up to three characters over the rules' letters, their neighbours and marks.
  const WideString alphabet = u"abchqxz\u00e9\u0308";
  std::vector<WideString> strings = {u""};
  for (size_t begin = 0, length = 1; length <= 3; ++length) {
    const size_t end = strings.size();
    for (size_t i = begin; i < end; ++i)
      for (char16_t c : alphabet) strings.push_back(strings[i] + c);
    begin = end;
  }
  const TIcuRankTable& root = BuiltInIcuRootRanks().Ranks;
  for (const auto& c : cases) {
    const std::string rules = WideToUtf8(c.rules);
    const auto derived = TIcuNameCollator::FromRules(c.rules);
    const auto computed = TIcuNameCollator::FromRules(c.rules, TIcuNameCollator::roComputed);
    EXPECT_EQ(derived->RankOrigin(), TIcuNameCollator::roRootTable) << rules;
    auto in = [](const char16_t* set, char16_t x) {
      return WideStringView(set).find(x) != WideStringView::npos;
    };
    for (char16_t x = 0x20; x < 0x7F; ++x) {
      EXPECT_EQ(derived->FastRank(x), in(c.slow, x) ? 0 : root[x] & kIcuRankMask) << rules << " " << char(x);
      EXPECT_EQ(computed->FastRank(x) == 0, in(c.computedSlow, x)) << rules << " " << char(x);
      EXPECT_EQ(derived->FastUnlessNonAsciiFollows(x), in(c.followed, x)) << rules << " " << char(x);
    }
    int mismatches = 0;
    for (const auto& a : strings)
      for (const auto& b : strings) {
        const int slow = Sign(derived->CompareSlow(a, b));
        for (const auto* collator : {derived.get(), computed.get()}) {
          const int fast = collator->CompareFast(a, b);
          if (fast != TIcuNameCollator::kNoFastAnswer && fast != slow && ++mismatches < 5)
            ADD_FAILURE() << rules << ": \"" << WideToUtf8(a) << "\" vs \"" << WideToUtf8(b) << "\"";
        }
      }
    EXPECT_EQ(mismatches, 0) << rules;
  }
}

TEST(IcuNameCollator, FastPathMatchesTheCollatorOnAllShortStrings) {
  // Every string of up to two characters over letters that start or end contractions in some
  // locale, separators, and marks that join them.
  const WideString alphabet = u"aAbcChHiIlLosyzZ09._- \u00b7\u0301\u030c\u0307\u0308\u0001";
  std::vector<WideString> strings = {u""};
  for (char16_t x : alphabet) {
    strings.push_back(WideString(1, x));
    for (char16_t y : alphabet) strings.push_back(WideString{x, y});
  }
  for (const char* locale : {"en_US", "cs_CZ", "sk_SK", "da_DK", "hu_HU", "cy_GB", "tr_TR", "lt_LT", "et_EE",
                             "es@collation=traditional"}) {
    const TIcuNameCollator collator(locale);
    int mismatches = 0;
    for (const auto& a : strings)
      for (const auto& b : strings) {
        const int fast = collator.CompareFast(a, b);
        if (fast != TIcuNameCollator::kNoFastAnswer && fast != Sign(collator.CompareSlow(a, b)) &&
            ++mismatches < 5)
          ADD_FAILURE() << locale << ": \"" << WideToUtf8(a) << "\" vs \"" << WideToUtf8(b) << "\"";
      }
    EXPECT_EQ(mismatches, 0) << locale;
  }
}

TEST(IcuNameCollator, CharactersOutsideTheFastPathGoToTheCollator) {
  const TIcuNameCollator collator("en_US");
  constexpr int kNone = TIcuNameCollator::kNoFastAnswer;
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int fast;  // the fast path's answer, or kNone
  } cases[] = {
      {u"a\u0001b", u"AB", kNone},  // an ignorable control before the difference
      {u"ab\u0001", u"ac", -1},     // ... after it decides nothing
      {u"\u00e9t\u00e9", u"ete", kNone},
      {u"ab\u0301", u"ac", -1},     // the accent only weighs at the secondary
                                    // level
      {u"ab", u"ab\u0301", kNone},  // here it is the only difference
      {u"l\u00b7a", u"lz", kNone},  // the middle dot maps differently after 'l'
      {u"lz", u"l\u00b7a", kNone},
      {u"l", u"l\u00b7", kNone},
      {u"la", u"lb", -1},
      {u"xl", u"xk", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(collator.CompareFast(c.a, c.b), c.fast) << WideToUtf8(c.a) << " vs " << WideToUtf8(c.b);
    if (c.fast != kNone) {
      EXPECT_EQ(Sign(collator.CompareSlow(c.a, c.b)), c.fast) << WideToUtf8(c.a);
    }
  }
  // Slovak "a\u0308" is a contraction (sorting after "az"): 'a' is fast only before ASCII.
  const TIcuNameCollator slovak("sk_SK");
  EXPECT_TRUE(slovak.FastUnlessNonAsciiFollows(u'a'));
  EXPECT_FALSE(slovak.FastUnlessNonAsciiFollows(u'b'));
  EXPECT_EQ(slovak.CompareFast(u"a\u0308b", u"az"), kNone);
  EXPECT_GT(slovak.Compare(u"a\u0308b", u"az"), 0);
  EXPECT_EQ(slovak.CompareFast(u"a", u"a\u0308"), kNone);
  EXPECT_EQ(slovak.CompareFast(u"ab", u"az"), -1);
  EXPECT_EQ(slovak.CompareFast(u"ab\u0308", u"az"), -1);  // the mark follows 'b', which starts nothing
  EXPECT_EQ(collator.Compare(u"a\u0001b", u"AB"), 0);     // the control character is ignorable
  EXPECT_EQ(collator.Compare(u"\u00c9t\u00e9", u"\u00e9t\u00e9"), 0);
  EXPECT_GT(collator.Compare(u"\u00e9", u"e"), 0);
  // Czech "ch" sorts after "h": 'c' is left to the collator there.
  const TIcuNameCollator czech("cs_CZ");
  EXPECT_EQ(czech.CompareFast(u"cha", u"hz"), kNone);
  EXPECT_GT(czech.Compare(u"cha", u"hz"), 0);
  EXPECT_LT(collator.Compare(u"cha", u"hz"), 0);
}

TEST(IcuNameCollator, ClonesShareTheOrderAcrossThreads) {
  const TIcuNameCollator collator("en_US");
  const std::vector<WideString> names = {u"\u00e9t\u00e9", u"ete", u"\u00c9T\u00c9", u"Zo\u00eb", u"zoe",
                                         u"a_b",           u"a.b"};
  std::vector<int> expected;
  for (const auto& a : names)
    for (const auto& b : names) expected.push_back(collator.CompareSlow(a, b));
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      auto mine = collator.Clone();
      for (int round = 0; round < 200; ++round) {
        size_t k = 0;
        for (const auto& a : names)
          for (const auto& b : names) {
            mismatches[t] += mine->Compare(a, b) != expected[k];
            mismatches[t] += CompareTextLocale(a, b) != Sign(CompareTextLocaleSlow(a, b));
            ++k;
          }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

TEST(IcuNameCollator, LocaleComesFromTheEnvironment) {
  ScopedEnv all("LC_ALL"), collate("LC_COLLATE"), lang("LANG");
  struct Case {
    const char* lcAll;
    const char* lcCollate;
    const char* lang;
    const char* expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, "en_US"},       {"", "", "", "en_US"},
      {"C", "de_DE", "sv_SE", "en_US"},           {"POSIX", nullptr, nullptr, "en_US"},
      {"C.UTF-8", nullptr, nullptr, "en_US"},     {"de_DE.UTF-8", "sv_SE", "da_DK", "de_DE"},
      {"", "sv_SE.ISO-8859-1", "da_DK", "sv_SE"}, {nullptr, nullptr, "fr_FR@euro", "fr_FR"},
  };
  for (const auto& c : cases) {
    all.Set(c.lcAll);
    collate.Set(c.lcCollate);
    lang.Set(c.lang);
    EXPECT_EQ(CollationLocaleFromEnvironment(), c.expected);
  }
}

TEST(CompareTextLocale, PunctuationFollowsIcuOnLinux) {
  EXPECT_LT(CompareTextLocale(u"a_b", u"a.b"), 0);
  EXPECT_LT(CompareTextLocale(u"co-op", u"coop"), 0);
}

// Names with ranks order and match as their rank strings do; others have none.
TEST(CompareTextLocale, RanksOrderAndMatchExactlyAsTheComparison) {
  NameGenerator names(20251215);
  int ranked = 0;
  for (int i = 0; i < 30000; ++i) {
    const WideString a = names.Name();
    const WideString b = names.Related(a);
    std::string ra, rb;
    if (!CompareTextLocaleRanks(a, ra) || !CompareTextLocaleRanks(b, rb)) continue;
    ++ranked;
    ASSERT_EQ(Sign(CompareTextLocaleSlow(a, b)), Sign(ra.compare(rb)))
        << WideToUtf8(a) << " / " << WideToUtf8(b);
  }
  EXPECT_GT(ranked, 25000);
  std::string r;
  EXPECT_FALSE(CompareTextLocaleRanks(u"caf\u00e9", r));
  EXPECT_FALSE(CompareTextLocaleRanks(u"a\x01", r));
  ASSERT_TRUE(CompareTextLocaleRanks(u"", r));
  EXPECT_EQ("", r);
}

// Where two words decide, they decide as the comparison does; a name with ranks has its first
// eight as its word.
TEST(CompareTextLocale, WordsOrderAndMatchAsTheComparisonWhereTheyDecide) {
  NameGenerator names(20261215);
  int ordered = 0, matched = 0;
  for (int i = 0; i < 30000; ++i) {
    const WideString a = names.Name();
    const WideString b = names.Related(a);
    const uint64_t wa = CompareTextLocaleWord(a), wb = CompareTextLocaleWord(b);
    std::string ra;
    if (CompareTextLocaleRanks(a, ra)) {
      uint64_t expected = 0;
      for (size_t k = 0; k < 8; ++k)
        expected = (expected << 8) | (k < ra.size() ? static_cast<unsigned char>(ra[k]) : 0);
      ASSERT_EQ(expected, wa) << WideToUtf8(a);
    }
    if (wa == 0 || wb == 0) continue;
    if (wa != wb) {
      ++ordered;
      ASSERT_EQ(wa < wb ? -1 : 1, Sign(CompareTextLocaleSlow(a, b)))
          << WideToUtf8(a) << " / " << WideToUtf8(b);
    } else if ((wa & 0xFF) == 0) {
      ++matched;
      ASSERT_EQ(0, CompareTextLocaleSlow(a, b)) << WideToUtf8(a) << " / " << WideToUtf8(b);
    }
  }
  EXPECT_GT(ordered, 10000);
  EXPECT_GT(matched, 1000);
  EXPECT_EQ(0u, CompareTextLocaleWord(u""));
  EXPECT_EQ(0u, CompareTextLocaleWord(u"caf\u00e9"));
  EXPECT_EQ(0u, CompareTextLocaleWord(u"a\x01"));
  // Past the eighth character nothing counts: the word is the same as without it.
  EXPECT_NE(0u, CompareTextLocaleWord(u"abcdefgh\u00e9"));
  EXPECT_EQ(CompareTextLocaleWord(u"ABCDEFGHij"), CompareTextLocaleWord(u"abcdefgh\u0301"));
}
