// Name comparison: nanoseconds per compare of the settings' key names.
//
//   Collator  CompareTextLocaleSlow: the ICU collator alone (what every compare would cost
//             without the fast path).
//   FastPath  CompareTextLocale: the ASCII fast path, which answers all of these names.
//   Ordinal   CompareTextOrdinalAscii: ASCII case folding and code-unit order, the floor.
//
// Workloads: every ordered pair of the 61 property paths (what sorting and binary search see,
// mostly unequal early), the same names in another case (equal: the whole name is read),
// and pairs that differ only near the end ("tiffcompression.Value" / "tiffcompressionbw.Value").
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/base/Unicode.h"
#include "platform/locale/Compare.h"

using namespace vlmx;

namespace {

const char* const kPaths[] = {
    "ImageOrientation.Value",
    "PDFCompression.Value",
    "Pagestextname.Value",
    "Pagetextname.Value",
    "colordepth.Value",
    "copyrighttag.Value",
    "dotsperinch.Value",
    "grayscale.State",
    "imageformat.Text",
    "jpegquality.Value",
    "jpgext.Value",
    "keep_structure.Checked",
    "keepiptcheader.State",
    "keepratioaspect.State",
    "maxheight.Value",
    "maxwidth.Value",
    "multitifffilename.Text",
    "papersize.Value",
    "pdfallowcopy.State",
    "pdfallowediting.State",
    "pdfallowprinting.State",
    "pdfauthorname.Value",
    "pdfencryptionlevel.Value",
    "pdfflattenform.State",
    "pdfimageformat.Value",
    "pdfjpegquality.Value",
    "pdforientation.Value",
    "pdfownerpassword.Value",
    "pdfuserpassword.Value",
    "percentage.Value",
    "progressivejpeg.State",
    "resizingmethod.Value",
    "samplingmethod.Value",
    "savein.Text",
    "saveinfolder.Text",
    "savetoorginalfolder.State",
    "sharpen.Value",
    "singlepagetiffnameformat.Value",
    "textalignment.Value",
    "textat.ItemIndex",
    "textbold.State",
    "textcaption.Value",
    "textcolor.Value",
    "textdropshadow.State",
    "textfont.Value",
    "textitalic.State",
    "textsize.ItemIndex",
    "texttrimspacing.State",
    "textxpad.Value",
    "textypad.Value",
    "tiffbwcolordepth.Value",
    "tiffcolorcolordepth.Value",
    "tiffcolorspace.Value",
    "tiffcompression.Value",
    "tiffcompressionbw.Value",
    "tiffcompressioncolor.Value",
    "tiffext.Value",
    "tiffjpegcolorspace.Value",
    "tiffzip.Value",
    "useorgfileext.State",
    "zeropadding.Value",
};

using Pair = std::pair<WideString, WideString>;

WideString SwapCase(WideString s) {
  for (auto& c : s)
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) c ^= 0x20;
  return s;
}

std::vector<Pair> Workload(int kind) {
  std::vector<WideString> names;
  for (const char* p : kPaths) names.push_back(AsciiToWide(p));
  std::vector<Pair> pairs;
  if (kind == 0) {
    for (const auto& a : names)
      for (const auto& b : names) pairs.emplace_back(a, b);
  } else if (kind == 1) {
    for (const auto& a : names) pairs.emplace_back(a, SwapCase(a));
  } else {
    pairs = {{u"tiffcompression.Value", u"tiffcompressionbw.Value"},
             {u"tiffcompressionbw.Value", u"tiffcompressioncolor.Value"},
             {u"pdfallowcopy.State", u"pdfallowediting.State"},
             {u"Pagestextname.Value", u"Pagetextname.Value"},
             {u"jpegquality.Value", u"jpegquality.Values"},
             {u"tiffcolorcolordepth.Value", u"tiffcolorcolordepth.State"},
             {u"singlepagetiffnameformat.Value", u"singlepagetiffnameformat.Text"},
             {u"savein.Text", u"saveinfolder.Text"}};
  }
  return pairs;
}

const char* const kWorkloadNames[] = {"all_pairs", "equal_other_case", "differ_late"};

template <int (*Compare)(WideStringView, WideStringView)>
void BM_Compare(benchmark::State& state) {
  const std::vector<Pair> pairs = Workload(static_cast<int>(state.range(0)));
  state.SetLabel(kWorkloadNames[state.range(0)]);
  size_t i = 0;
  int sink = 0;
  for (auto _ : state) {
    const Pair& p = pairs[i];
    sink += Compare(p.first, p.second);
    if (++i == pairs.size()) i = 0;
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Compare, CompareTextLocaleSlow)->Name("Collator")->DenseRange(0, 2);
BENCHMARK_TEMPLATE(BM_Compare, CompareTextLocale)->Name("FastPath")->DenseRange(0, 2);
BENCHMARK_TEMPLATE(BM_Compare, CompareTextOrdinalAscii)->Name("Ordinal")->DenseRange(0, 2);

BENCHMARK_MAIN();
