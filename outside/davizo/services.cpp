/*
 * Implements small text and colour helpers that work on their arguments alone, a process-wide
 * call-back for minimisation steps, and the lookup of the installation folder. The call-back is
 * the only state kept here: one setter replaces it and the notifier runs it in the caller's
 * thread.
 */
#include "outside/davizo/services.h"

#include <algorithm>

#include "platform/paths/paths.h"

namespace ov::davizo {

bool EqualNoCase(const std::string& a, const std::string& b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // The sizes are compared first because std::equal takes its length from `a` and would read past
  // a shorter `b`.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

std::string TrimTrailingBlanks(const std::string& text) {
  size_t e = text.size();
  while (e > 0 && is_blank(text[e - 1])) --e;
  return text.substr(0, e);
}

std::string TrimBlanks(const std::string& text) {
  size_t b = 0;
  while (b < text.size() && is_blank(text[b])) ++b;
  // For text of blanks only, `b` equals the size, and substr then gives an empty string.
  return TrimTrailingBlanks(text.substr(b));
}

std::string QuoteString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

void UnpackColor(uint32_t color, float& red, float& green, float& blue, float& set) {
  red = static_cast<float>(color & 0xFF) / 255.0f;
  green = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
  blue = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
  set = (color >> 24) == 0xFF ? 1.0f : 0.0f;
}

namespace {
std::function<void()>& minimize_step_handler() {
  // Created on first use, so a handler can be set even during static initialisation.
  static std::function<void()> handler;
  return handler;
}
}  // namespace

void SetMinimizeStepHandler(std::function<void()> handler) { minimize_step_handler() = std::move(handler); }

void NotifyMinimizeStep() {
  // Calling an empty std::function throws, so no handler means no call.
  if (minimize_step_handler()) minimize_step_handler()();
}

std::string GETINSTALLPATH() { return ov::platform::install_dir(); }

}  // namespace ov::davizo
