// TObject: the root of every class whose instances are created by class name or carry published
// properties (platform/rtti). Plain value types do not derive from it.
#pragma once

class TObject {
 public:
  TObject() = default;
  virtual ~TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
};
