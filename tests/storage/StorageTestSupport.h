// A storage that records its client notifications and key events, for the storage tests.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Unicode.h"
#include "storage/core/rsStorage.h"

using namespace vlmx;

// Hex digits to bytes ("0A ff" style, spaces ignored), for byte layouts written in tests.
inline RawBytes Hex(std::string_view hex) {
  RawBytes out;
  int hi = -1;
  for (char c : hex) {
    if (c == ' ') continue;
    const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<char>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

class RecordingStorage : public TrsStorage {
 public:
  RecordingStorage() : TrsStorage(nullptr) {
    SetOnKeyAdd([this](TObject* sender, const WideString& key) {
      EXPECT_EQ(this, sender);
      Events.push_back("+" + WideToUtf8(key));
    });
    SetOnKeyDeletion([this](TObject* sender, const WideString& key) {
      EXPECT_EQ(this, sender);
      Events.push_back("-" + WideToUtf8(key));
    });
  }

  // Delivered notifications as "code:wparam" ("code" alone without a WParam).
  std::vector<std::string> Notes;
  // Key events as "+name" and "-name".
  std::vector<std::string> Events;
  int SuspendDepth = 0;

  void Forget() {
    Notes.clear();
    Events.clear();
  }

 protected:
  void DoNotification(TrsClientNotification code, const WideString* wparam) override {
    if (SuspendDepth > 0) return;
    std::string note = std::to_string(static_cast<int>(code));
    if (wparam) note += ":" + WideToUtf8(*wparam);
    Notes.push_back(note);
  }
  bool NotificationWanted(TrsClientNotification) const override { return SuspendDepth == 0; }
  void SuspendNotifications() override { ++SuspendDepth; }
  void ResumeNotifications() override { --SuspendDepth; }
};

inline std::string Note(TrsClientNotification code, const char* wparam) {
  return std::to_string(static_cast<int>(code)) + ":" + wparam;
}
