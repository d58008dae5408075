// TrsEncryptor: decides which parts of a storage tree are encrypted and how encrypted data is held
// in the tree. A storage lets its active encryptor encrypt the tree right before the storage data
// writes it, and decrypt it right after a load or merge and after every save, so the tree in
// memory is plain except during the write.
//
// Example:
//   TComponent form(nullptr);
//   auto* storage = new TrsStorage(&form);
//   storage->WriteString(u"\\sec\\key", u"secret");
//   auto* enc = new TrsAesEncryptor(&form);  // a descendant supplies the buffer operations
//   enc->SetKey(u"my key");
//   enc->SetEncryptAll(true);                // or: enc->EncryptKeys()->Add(u"\\sec\\key");
//   storage->SetEncryptor(enc);              // binds: enc->Storage() == storage
//   storage->Save();                         // DoEncrypt, the back end writes, DoDecrypt
//   if (storage->ReadString(u"\\sec\\key", u"") != u"secret") throw std::logic_error("not plain again");
//
// What is encrypted:
// - EncryptAll: the whole tree, as its section stream, becomes one kvBuffer key with the empty
//   name at the top (key path "\") holding the cipher buffer.
// - Otherwise each line of EncryptKeys naming a key or a section: a key keeps its name and holds
//   the encrypted text (base64 without padding of the cipher buffer of its plain record: the
//   type code, 2 bytes little-endian, then the UTF-16LE text, the bytes, or the 8-byte value
//   slot); a kvBuffer key holds that text as bytes, any other type becomes kvString. A section
//   keeps its name and holds only a kvBuffer key with the empty name: the cipher buffer of its
//   section stream. Key options are left as they were.
//
// The base class encrypts no bytes: its four buffer operations return -1. A descendant overrides
// them (TrsAesEncryptor in crypto/rsAesEncryptor.h).
//
// Failures. Keys that are not encrypted (not base64, not a cipher buffer, a type code above 10, a
// payload too short for its type) are left unchanged by decryption, and Get... operations give
// empty results. Whole trees and sections raise TrsException ("Storage library error: ...")
// and leave the tree as it was when (the first two as TrsDecryptError, storage/util/rsUtils.h):
//   - the bytes under "\" (or a section's empty-named key) are not a cipher buffer:
//     "Can't decrypt section "\"." (the section's path in place of "\");
//   - the decrypted bytes are not exactly one section stream record (wrong key, damaged data):
//     "Can't load section "" from stream." (the section's path in place of "");
//   - the buffer operation refuses to encrypt: "Can't encrypt section "\"." and, for a listed
//     key, "Can't encrypt key "<path>".".
// Out of memory while a whole tree or a section is decrypted raises std::bad_alloc (or a memory
// stream's EStreamError) and leaves it as loaded too: when memory runs out while the decrypted
// content takes the place of the cipher buffer, the buffer's key is put back first (should that
// find no memory either, what is left stays). A whole tree left so counts as one that could not
// be decrypted (below).
// When one listed item can't be encrypted (that, or a name too long for the section stream),
// the items encrypted before it are decrypted again before the failure goes on, so a failed save
// leaves the tree plain. Messages never contain key material, and no data beyond names.
// A whole tree that could not be decrypted stays in the tree as loaded, still encrypted. A save
// of that tree writes it back exactly as it was loaded, never encrypted a second time; a save
// of a tree that holds that record beside other data is refused with "Can't encrypt section
// "\": it holds data that could not be decrypted." (encrypting would wrap the record again).
//
// Ownership: the Storage link is not owned; the encryptor forgets it when the storage goes. The
// encryptor owns EncryptKeys. Destroy an encryptor through Free() or its owner: a storage that is
// being destroyed too then closes (and saves under save-on-close) through the whole encryptor
// before the link is dropped. Single-threaded: runs inside the storage's load, merge and save
// and does not take the storage's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "framework/components/Component.h"
#include "framework/components/StringList.h"
#include "platform/base/Types.h"

namespace vlmx {

class TrsStorage;
class TMemoryStream;

class TrsEncryptor : public TComponent {
  VLMX_CLASS(TrsEncryptor, TComponent)

 public:
  // Active, not EncryptAll, EncryptKeys empty. In design mode makes itself the Encryptor of the
  // last storage found (owner, open forms, data modules) when that storage has none.
  explicit TrsEncryptor(TComponent* owner);
  ~TrsEncryptor() override;
  // Outside design mode, when bound: lets the storage close first if it is being destroyed, then
  // sets the storage's Encryptor to none.
  void BeforeDestruction() override;

  static void Publish(TPublished<TrsEncryptor>& p);

  // The storage encrypts and decrypts only through an active encryptor. Default true.
  bool Active() const { return FActive; }
  void SetActive(bool value) { FActive = value; }
  // The whole tree instead of the listed items. Default false.
  bool EncryptAll() const { return FEncryptAll; }
  void SetEncryptAll(bool value) { FEncryptAll = value; }
  // Key and section paths to encrypt when EncryptAll is off. Assigning copies the lines.
  TStrings* EncryptKeys() const { return FEncryptKeys.get(); }
  void SetEncryptKeys(TStrings* value);

  // The storage this encryptor is bound to, or none.
  TrsStorage* Storage() const { return FStorage; }
  // Called by the storage: remembers it and asks to hear when it is freed.
  void SetStorage(TrsStorage* storage);

  // ---- Buffer operations (a descendant supplies them; each returns -1 here) --------------------
  // In place on the first count bytes of buffer, which has room for GetDecryptBufferSize(count)
  // bytes: the number of plain bytes now at its start, 0 when nothing was decrypted, or a
  // negative code.
  virtual int32_t DecryptBuffer(void* buffer, int32_t count);
  // In place; buffer has room for GetEncryptBufferSize(count) bytes: the number of cipher bytes
  // now at its start, or a negative code (0 or less: nothing was encrypted).
  virtual int32_t EncryptBuffer(void* buffer, int32_t count);
  virtual int32_t GetDecryptBufferSize(int32_t count);
  virtual int32_t GetEncryptBufferSize(int32_t count);

  // ---- Decryption --------------------------------------------------------------------------
  // Without a bound storage nothing happens. EncryptAll: DoDecryptAll. Otherwise the lines of
  // EncryptKeys, last to first (so items nested in other listed items come back whole): a line
  // ending in a separator that names an existing section is that section; else a line naming
  // an existing key is that key; else a line naming an existing section (as DoDecryptSection
  // addresses it) is that section; anything else is skipped.
  virtual void DoDecrypt();
  // Replaces the tree by the section stream decrypted from the key "\". A tree without that key
  // (or whose key holds no bytes) stays as it was loaded. The top level is current afterwards.
  // During a save, a tree that is still the record a decryption could not read is left alone.
  virtual void DoDecryptAll();
  // Restores a key encrypted by DoEncryptKey: type and value from the plain record, options kept.
  // Anything else is left unchanged.
  virtual void DoDecryptKey(WideStringView key);
  // The section path is taken from the top ('\' put in front unless it starts with a separator,
  // one trailing separator removed). Replaces the section's content by the section stream
  // decrypted from its empty-named key; a missing section or key changes nothing.
  virtual void DoDecryptSection(WideStringView section);
  // The payload bytes of an encrypted key (after the type code); empty when there is nothing to
  // decrypt. Sets FTempKeyType to the record's type code on success, 0 otherwise.
  virtual RawBytes GetDecryptedKey(WideStringView key);
  // The text of an encrypted value text; empty when it can't be decrypted.
  virtual WideString GetDecryptedValue(WideStringView text);

  // ---- Encryption --------------------------------------------------------------------------
  // Without a bound storage nothing happens. EncryptAll: DoEncryptAll. Otherwise the lines of
  // EncryptKeys, first to last, classified as for DoDecrypt.
  virtual void DoEncrypt();
  // Makes the top level current and replaces the whole tree by the key "\". A tree that is still
  // the record a decryption could not read is left as it is (see the banner).
  virtual void DoEncryptAll();
  // Replaces the key's value by its encrypted text (see the banner); a missing key, or one with
  // a type code above 10, changes nothing.
  virtual void DoEncryptKey(WideStringView key);
  // The section (addressed as for DoDecryptSection) keeps only its empty-named kvBuffer key.
  virtual void DoEncryptSection(WideStringView section);
  // The encrypted text of the key's plain record; empty for a missing key or a type code above
  // 10 (FTempKeyType then 0) and when the buffer operation refuses (FTempKeyType then set).
  virtual AnsiString GetEncryptedKey(WideStringView key);
  // The encrypted text of the record kvString + text; empty for an empty text or on refusal.
  virtual WideString GetEncryptedValue(WideStringView text);
  // Whether the key exists and its value as text (AsString) equals GetEncryptedValue(text);
  // false for a key of a type code above 10.
  virtual bool IsSameEncryptedKey(WideStringView key, WideStringView text);

  // Whether the bound storage's tree is exactly the encrypted record that the last whole-tree
  // decryption could not read (as loaded, nothing changed since).
  bool HoldsUndecryptedTree() const;

  void Notification(TComponent* component, TOperation operation) override;

 protected:
  // Outside design mode, when bound: closes a storage that is being destroyed (it saves through
  // this encryptor), unbinds it from the storage and forgets it. Nothing when not bound. A
  // descendant whose buffer operations use its own members calls it from its destructor.
  void ReleaseStorage();

  // The type of the key last handled by GetEncryptedKey or GetDecryptedKey, read by
  // DoEncryptKey and DoDecryptKey. No meaning between operations.
  uint16_t FTempKeyType = 0;

 private:
  enum class TrsItemKind { ikNone, ikKey, ikSection };
  TrsItemKind ClassifyItem(WideStringView line);
  // Decrypts the bytes read from the empty-named key of section (empty: the top) and loads them
  // into it; raises, leaving the tree alone, when they are no cipher buffer or section stream.
  void LoadDecrypted(TMemoryStream& stream, WideStringView section, WideStringView displayName);

  // Where the record that could not be decrypted is in the tree: nowhere, alone (as loaded), or
  // beside other data.
  enum class TrsUndecrypted { udNone, udAlone, udBeside };
  TrsUndecrypted FindUndecrypted() const;

  bool FActive = true;
  bool FEncryptAll = false;
  // The bytes under "\" that the last whole-tree decryption could not read, known by their size
  // and a 64-bit hash, so that remembering them needs no memory.
  struct TrsRecordPrint {
    uint64_t Hash = 0, Size = 0;
    bool Held = false;  // false: none
    bool operator==(const TrsRecordPrint&) const = default;
  };
  static TrsRecordPrint PrintOf(std::string_view bytes) noexcept;
  TrsRecordPrint FUndecrypted;
  TrsStorage* FStorage = nullptr;
  std::unique_ptr<TStringList> FEncryptKeys;
};

}  // namespace vlmx
