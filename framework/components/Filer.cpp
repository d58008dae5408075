#include "framework/components/Filer.h"

#include "framework/components/Component.h"
#include "framework/components/StringList.h"

namespace vlmx {

void DefineStringsProperty(TFiler& filer, TStrings& strings) {
  auto read = [&strings](TReader& reader) {
    reader.ReadListBegin();
    strings.BeginUpdate();
    struct EndUpdate {
      TStrings& s;
      ~EndUpdate() { s.EndUpdate(); }
    } endUpdate{strings};
    strings.Clear();
    while (!reader.EndOfList()) strings.Add(reader.ReadString());
    reader.ReadListEnd();
  };
  auto write = [&strings](TWriter& writer) {
    writer.WriteListBegin();
    for (int i = 0; i < strings.Count(); ++i) writer.WriteString(strings.Get(i));
    writer.WriteListEnd();
  };
  filer.DefineProperty(u"Strings", read, write, strings.Count() > 0);
}

void WriteComponent(TStream& stream, TComponent* instance) {
  TWriter writer(stream);
  writer.WriteRootComponent(instance);
}

TComponent* ReadComponent(TStream& stream, TComponent* instance) {
  TReader reader(stream);
  return reader.ReadRootComponent(instance);
}

void WritePersistentProperties(TStream& stream, TPersistent* instance, TComponent* lookupRoot) {
  TWriter writer(stream);
  writer.SetRoot(lookupRoot);
  writer.SetLookupRoot(lookupRoot);
  writer.WriteProperties(instance);
  writer.WriteListEnd();
}

void ReadPersistentProperties(TStream& stream, TPersistent* instance, TComponent* lookupRoot) {
  TReader reader(stream);
  reader.SetRoot(lookupRoot);
  while (!reader.EndOfList()) reader.ReadProperty(instance);
  reader.ReadListEnd();
  reader.FixupReferences();
}

}  // namespace vlmx
