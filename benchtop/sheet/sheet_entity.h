// What the document keeps of every plot object for now: its name, the type
// it was made with, its entity kind and its deleted mark.  The plots and
// regression issues give the plot, curve and regression their own fields.
#pragma once

#include <string>
#include <utility>

namespace ov::benchtop {

class CSheetEntity {
 public:
  const std::string& GetName() const { return m_name; }
  int GetKind() const { return m_kind; }
  int GetType() const { return m_type; }
  bool m_bDeleted = false;

 protected:
  CSheetEntity(std::string name, int type, int kind) : m_name(std::move(name)), m_type(type), m_kind(kind) {}

 private:
  std::string m_name;
  int m_type;
  int m_kind;
};

}  // namespace ov::benchtop
