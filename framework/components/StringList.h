// String lists: an ordered list of UTF-16 lines with an optional object per line.
//
// Example:
//   TStringList list;
//   list.Add(u"one");
//   list.SetText(u"a\r\nb\n");          // lines "a" and "b"
//   WideString text = list.Text();      // "a\r\nb\r\n": a line break after every line
//   list.SaveToFile(u"x.txt");          // 8-bit code page, no byte-order mark, atomic replace
//   TStringList again;
//   again.LoadFromFile(u"x.txt");
//   if (text != u"a\r\nb\r\n" || again.Count() != 2 || again[1] != u"b")
//     throw std::logic_error("not as shown");
//
// LoadFromFile detects a UTF-16LE, UTF-16BE or UTF-8 byte-order mark and otherwise reads the
// system's 8-bit code page. Lines are split at CR LF, LF or a lone CR.
//
// TStrings is a TPersistent, so components publish string lists as sub-objects; the component
// stream carries their lines as the defined property "Strings" (framework/components/Filer.h).
#pragma once

#include <vector>

#include "framework/rtti/Object.h"
#include "platform/base/Types.h"

namespace vlmx {

class TNewFileAccess;
class TStream;

class TStrings : public TPersistent {
 public:
  ~TStrings() override = default;
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }

  virtual int Count() const = 0;
  virtual const WideString& Get(int index) const = 0;  // EListError outside the list
  virtual void Put(int index, const WideString& s) = 0;
  virtual TObject* GetObject(int index) const = 0;
  virtual void PutObject(int index, TObject* object) = 0;
  virtual void Insert(int index, const WideString& s) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  const WideString& operator[](int index) const { return Get(index); }
  int Add(const WideString& s);  // index of the new line
  int AddObject(const WideString& s, TObject* object);
  void AddStrings(const TStrings& other);
  void Assign(const TStrings& other);
  // Another string list's lines and objects; other sources raise as TPersistent::Assign does.
  void Assign(const TPersistent* source) override {
    if (const auto* other = dynamic_cast<const TStrings*>(source))
      Assign(*other);
    else
      TPersistent::Assign(source);
  }
  // Case-insensitive in the user's locale (as the platform's string lists compare by default).
  virtual int IndexOf(const WideString& s) const;

  // name=value lines
  WideString Names(int index) const;
  WideString ValueFromIndex(int index) const;
  int IndexOfName(const WideString& name) const;
  WideString Values(const WideString& name) const;
  void SetValue(const WideString& name, const WideString& value);  // empty value deletes

  WideString Text() const;  // every line followed by CR LF
  void SetText(WideStringView text);

  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;  // 8-bit code page, no byte-order mark
  void LoadFromFile(const WideString& fileName);
  void SaveToFile(const WideString& fileName) const;  // a new file is its owner's alone
  // As SaveToFile; a file created where there was none gets the permission bits access gives.
  void SaveToFile(const WideString& fileName, const TNewFileAccess& access) const;

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate() { --FUpdateCount; }

 protected:
  int FUpdateCount = 0;
};

class TStringList : public TStrings {
 public:
  TStringList() = default;
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }

  int Count() const override { return static_cast<int>(FItems.size()); }
  const WideString& Get(int index) const override;
  void Put(int index, const WideString& s) override;
  TObject* GetObject(int index) const override;
  void PutObject(int index, TObject* object) override;
  void Insert(int index, const WideString& s) override;
  void Delete(int index) override;
  void Clear() override { FItems.clear(); }
  // Exchanges the lines and objects of the two lists; raises nothing.
  void Swap(TStringList& other) noexcept { FItems.swap(other.FItems); }

 private:
  struct Item {
    WideString Text;
    TObject* Object = nullptr;
  };
  void CheckIndex(int index, bool allowEnd) const;
  std::vector<Item> FItems;
};

}  // namespace vlmx
