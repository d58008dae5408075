// A storage data back end whose medium is the section stream of the whole tree, held in memory.
// The section stream keeps sections, keys, types and values, not key options. DuringSave is the
// tree as the back end saw it on the last save (TreeDump).
#pragma once

#include <string>
#include <vector>

#include "platform/core/Streams.h"
#include "storage/core/rsStorage.h"
#include "storage/core/rsStorageData.h"
#include "support/TreeText.h"

namespace vlmx {

class TSectionStreamData : public TrsStorageData {
  VLMX_CLASS(TSectionStreamData, TrsStorageData)

 public:
  explicit TSectionStreamData(TComponent* owner) : TrsStorageData(owner) {}

  RawBytes Medium;
  std::vector<std::string> DuringSave;
  int Saves = 0;

 protected:
  void DoLoad() override {
    if (Medium.empty()) return;
    TMemoryStream stream;
    stream.WriteBuffer(Medium.data(), static_cast<int64_t>(Medium.size()));
    stream.SetPosition(0);
    Storage()->SectionLoadFromStream(u"", stream);
  }
  void DoSave() override {
    ++Saves;
    DuringSave = TreeDump(*Storage());
    TMemoryStream stream;
    Storage()->SectionSaveToStream(u"", stream);
    Medium.assign(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  }
};

}  // namespace vlmx
