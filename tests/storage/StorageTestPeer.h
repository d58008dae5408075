// Test access to the inner fields of a TrsStorage, and checks of its invariants.
#pragma once

#include <string>
#include <vector>

#include "platform/base/Unicode.h"
#include "storage/core/rsStorage.h"

// TrsStorage names it a friend, so it lives in the storage's namespace.
namespace vlmx {

struct TrsStorageTestPeer {
  static int SectionCapacity(const TrsStorage& s) { return s.FSectionCapacity; }
  static int KeyCapacity(const TrsStorage& s) { return s.FKeyCapacity; }
  static size_t KeyAllocation(const TrsStorage& s) { return s.FKeyList.Capacity(); }
  static size_t SectionAllocation(const TrsStorage& s) { return s.FSectionList.Capacity(); }
  // Blocks of four slots and up in both tables of an empty storage, so that a few dozen entries
  // reach every path of the tables.
  static void UseSmallBlocks(TrsStorage& s) {
    s.FSectionList.SetMinBlockShift(2);
    s.FKeyList.SetMinBlockShift(2);
  }
  static int32_t SectionMaxId(const TrsStorage& s) { return s.FSectionMaxId; }
  static void Suspend(TrsStorage& s) { s.SuspendNotifications(); }
  static void Resume(TrsStorage& s) { s.ResumeNotifications(); }

  // Everything a caller can reach of the tree, and the inner fields that follow from it: both
  // tables (names, ids, values and options), the counters, the current section with its runs,
  // RootSection, the key cache and the key KeyWrapper designates (by index). Two storages built
  // alike give equal texts.
  static std::string State(const TrsStorage& s) {
    std::string out;
    auto n = [&](long v) { out += std::to_string(v) + ' '; };
    for (int i = 0; i < s.FSectionList.size(); ++i) {
      const auto& sec = s.FSectionList[i];
      out += "S " + WideToUtf8(sec.Name) + ' ';
      n(sec.Id);
      n(sec.ParentId);
      out += '\n';
    }
    for (int i = 0; i < s.FKeyList.size(); ++i) {
      const auto& k = s.FKeyList[i];
      out += "K " + WideToUtf8(k.Name) + ' ';
      n(k.SectionId);
      n(k.Value.Options);
      n(k.Value.kvType);
      if (k.Value.kvType == kvString) out += WideToUtf8(k.Value.VString());
      if (k.Value.kvType == kvInteger) n(k.Value.VInteger());
      out += '\n';
    }
    out += "root " + WideToUtf8(s.FRootSection) + '\n';
    for (long v : {long{s.FSectionMaxId}, long{s.FSectionCapacity}, long{s.FKeyCapacity},
                   static_cast<long>(s.FSectionList.Capacity()), static_cast<long>(s.FKeyList.Capacity()),
                   long{s.FSectionIdx}, long{s.FSectionChildBeginIdx}, long{s.FSectionChildEndIdx},
                   long{s.FKeyBeginIdx}, long{s.FKeyEndIdx}, long{s.FCacheSectionIdx}, long{s.FCacheKeyIdx}})
      n(v);
    if (s.FCacheKeyIdx >= 0) {
      out += WideToUtf8(s.FCacheKeyName) + ' ';
      n(s.FCacheKeySectionId);
    }
    int wrapped = -1;
    for (int i = 0; i < s.FKeyList.size(); ++i) {
      if (&s.FKeyList[i] == s.FKeyWrapper.PKeyItem) wrapped = i;
    }
    n(wrapped);
    return out;
  }
  static int SectionIdx(const TrsStorage& s) { return s.FSectionIdx; }
  static const TrsBlockTable<TrsSectionItem>& Sections(const TrsStorage& s) { return s.FSectionList; }
  static const TrsBlockTable<TrsKeyItem>& Keys(const TrsStorage& s) { return s.FKeyList; }

  // Empty when the current-section fields designate exactly the current section, its children and
  // its keys, both tables are strictly sorted, every name word is its name's, ids are sound and the
  // capacities hold the counts; otherwise a description of the first fault.
  static std::string CheckInvariant(const TrsStorage& s) {
    const auto& sections = s.FSectionList;
    const auto& keys = s.FKeyList;
    const int ns = sections.size();
    const int nk = keys.size();
    auto at = [](const char* what, int i) { return std::string(what) + " at " + std::to_string(i); };

    for (int i = 1; i < ns; ++i) {
      const auto& a = sections[i - 1];
      const auto& b = sections[i];
      if (a.ParentId > b.ParentId || (a.ParentId == b.ParentId && rsCompareText(a.Name, b.Name) >= 0)) {
        return at("section table out of order", i);
      }
    }
    for (int i = 1; i < nk; ++i) {
      const auto& a = keys[i - 1];
      const auto& b = keys[i];
      if (a.SectionId > b.SectionId || (a.SectionId == b.SectionId && rsCompareText(a.Name, b.Name) >= 0)) {
        return at("key table out of order", i);
      }
    }
    for (int i = 0; i < ns; ++i) {
      if (sections[i].NameWord != rsNameWord(sections[i].Name))
        return at("section name word not its name's", i);
    }
    for (int i = 0; i < nk; ++i) {
      if (keys[i].NameWord != rsNameWord(keys[i].Name)) return at("key name word not its name's", i);
    }
    for (int i = 0; i < ns; ++i) {
      const auto& sec = sections[i];
      if (sec.Id <= 0 || sec.Id > s.FSectionMaxId) return at("section id outside 1..max", i);
      if (sec.Name.empty()) return at("empty section name", i);
      if (sec.ParentId != 0) {
        bool parentBefore = false;
        for (int p = 0; p < i; ++p) parentBefore |= sections[p].Id == sec.ParentId;
        if (!parentBefore) return at("section without a parent before it", i);
      }
      for (int j = i + 1; j < ns; ++j) {
        if (sections[j].Id == sec.Id) return at("duplicate section id", j);
      }
    }
    if (ns == 0 && s.FSectionMaxId != 0) return "empty section table with a non-zero max id";
    for (int i = 0; i < nk; ++i) {
      const int32_t sid = keys[i].SectionId;
      if (sid == 0) continue;
      bool found = false;
      for (const auto& sec : sections) found |= sec.Id == sid;
      if (!found) return at("key of a missing section", i);
    }

    if (s.FSectionIdx < -1 || s.FSectionIdx >= ns) return "current section index outside the table";
    const int32_t cur = s.FSectionIdx < 0 ? 0 : sections[s.FSectionIdx].Id;
    int cb = -1, ce = -1;
    for (int i = 0; i < ns; ++i) {
      if (sections[i].ParentId != cur) continue;
      if (cb < 0) cb = i;
      ce = i + 1;
    }
    if (cb != s.FSectionChildBeginIdx || ce != s.FSectionChildEndIdx) {
      return "child run [" + std::to_string(s.FSectionChildBeginIdx) + "," +
             std::to_string(s.FSectionChildEndIdx) + ") should be [" + std::to_string(cb) + "," +
             std::to_string(ce) + ")";
    }
    int kb = -1, ke = -1;
    for (int i = 0; i < nk; ++i) {
      if (keys[i].SectionId != cur) continue;
      if (kb < 0) kb = i;
      ke = i + 1;
    }
    if (kb != s.FKeyBeginIdx || ke != s.FKeyEndIdx) {
      return "key run [" + std::to_string(s.FKeyBeginIdx) + "," + std::to_string(s.FKeyEndIdx) +
             ") should be [" + std::to_string(kb) + "," + std::to_string(ke) + ")";
    }
    if (s.FLastKeyRun.Valid) {
      int lb = 0;
      while (lb < nk && keys[lb].SectionId < s.FLastKeyRun.SectionId) ++lb;
      int le = lb;
      while (le < nk && keys[le].SectionId == s.FLastKeyRun.SectionId) ++le;
      if (lb != s.FLastKeyRun.BeginIdx || le != s.FLastKeyRun.EndIdx) return "remembered key run out of step";
    }
    if (s.FSectionCapacity < ns || static_cast<int>(sections.Capacity()) < s.FSectionCapacity) {
      return "section capacity does not hold the table";
    }
    if (s.FKeyCapacity < nk || static_cast<int>(keys.Capacity()) < s.FKeyCapacity) {
      return "key capacity does not hold the table";
    }
    if ((ns == 0) != (s.FSectionCapacity == 0)) return "section capacity not released with the table";
    if ((nk == 0) != (s.FKeyCapacity == 0)) return "key capacity not released with the table";
    return {};
  }
};

}  // namespace vlmx
