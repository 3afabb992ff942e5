// QuoteString, UnpackColor, GETINSTALLPATH and the preferences in the key
// store.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "outside/davizo/davizo_test_support.h"
#include "outside/davizo/prefs.h"
#include "outside/davizo/services.h"
#include "platform/registry/registry.h"

namespace dz = ov::davizo;

namespace {

TEST(Services, QuoteStringQuotesForAFormula) {
  EXPECT_EQ(dz::QuoteString("E (au)"), "\"E (au)\"");
  EXPECT_EQ(dz::QuoteString("say \"hi\""), "\"say \\\"hi\\\"\"");
  EXPECT_EQ(dz::QuoteString(""), "\"\"");
}

TEST(Services, UnpackColorSplitsTheWord) {
  // Starting at -1, a value outside the result range, shows that each output is really written.
  float r = -1, g = -1, b = -1, set = -1;
  // Read from the top byte: FF set, 00 blue, 80 green, FF red.
  dz::UnpackColor(0xFF0080FF, r, g, b, set);
  EXPECT_EQ(r, 1.0f);
  EXPECT_EQ(g, 128.0f / 255.0f);
  EXPECT_EQ(b, 0.0f);
  EXPECT_EQ(set, 1.0f);
  dz::UnpackColor(0, r, g, b, set);
  // No part can be negative, so a sum of zero means that all three are zero.
  EXPECT_EQ(r + g + b, 0.0f);
  EXPECT_EQ(set, 0.0f);
  dz::UnpackColor(0x00AAAAAA, r, g, b, set);  // a colour without the set byte
  EXPECT_EQ(b, 170.0f / 255.0f);
  EXPECT_EQ(set, 0.0f);
}

TEST(Services, InstallPathIsTheProgramsFolder) {
  char self[PATH_MAX];
  // The link leads to the running program. readlink writes no terminating zero, so the string
  // below is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  std::string exe(self, static_cast<size_t>(n));
  // Cutting at the last slash leaves the folder without a trailing one.
  EXPECT_EQ(dz::GETINSTALLPATH(), exe.substr(0, exe.rfind('/')));
}

TEST(Preferences, StoredUnderTheEditionsKey) {
  const std::string config = davizo_test::scratch_folder();
  // Points the key store at an empty scratch folder before it is first used, so the user's own
  // preferences are neither read nor changed.
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const std::string key = "Software\\Calverin\\Orvane Test\\Preferences";
  EXPECT_EQ(dz::CMiscPrefs::RegistryKey("Orvane Test"), key);

  dz::CMiscPrefs fresh;
  fresh.GetFromRegistry("Orvane Test");
  EXPECT_FALSE(fresh.m_defaultFolder.empty());  // the home folder until one is stored
  EXPECT_EQ(fresh.m_toolbarStyle, 0);

  dz::CMiscPrefs p;
  p.m_productName = "Orvane";
  p.m_defaultFolder = "/data/molecules";
  p.m_csdLink = 1;
  p.m_databaseFormats = 1;
  p.m_toolbarStyle = 3;
  p.m_chargeChoice = dz::CMiscPrefs::kChargeMulliken;
  ASSERT_TRUE(p.PutToRegistry("Orvane Test"));
  // Read directly from the key store, which checks the value's name and kind; a round trip through
  // CMiscPrefs alone would not notice a wrong name used on both sides.
  EXPECT_EQ(ov::platform::registry::read_dword(key, "ToolbarStyle"), 3u);

  dz::CMiscPrefs back;
  // Differs both from the default and from the choice in `p`, so a load that touched this member
  // would show.
  back.m_chargeChoice = dz::CMiscPrefs::kChargeNatural;
  back.GetFromRegistry("Orvane Test");
  EXPECT_EQ(back.m_defaultFolder, "/data/molecules");
  EXPECT_EQ(back.m_csdLink, 1);
  EXPECT_EQ(back.m_databaseFormats, 1);
  EXPECT_EQ(back.m_toolbarStyle, 3);
  EXPECT_EQ(back.m_chargeChoice, dz::CMiscPrefs::kChargeNatural);  // chosen per export, not stored
  EXPECT_EQ(back.m_productName, "");  // the program's own text, not stored
  // Without this, later tests in the same process would go on using this scratch folder.
  unsetenv("XDG_CONFIG_HOME");
}

TEST(Preferences, ColourSlotsStartAtTheirDefaults) {
  const dz::CColorPrefs c;
  EXPECT_EQ(c[dz::CColorPrefs::kBackground].m_color, 0xFF000000u);
  EXPECT_EQ(c[dz::CColorPrefs::kBackground].m_name, "Background");
  // Atoms from 81 + Z, named and coloured after Open Babel's element data
  // (carbon 0.40 0.40 0.40, oxygen 1.00 0.05 0.05).
  EXPECT_EQ(c[81 + 6].m_name, "Carbon");
  // 0.40 x 255 = 102, which is 0x66 in each of the three colour bytes.
  EXPECT_EQ(c[81 + 6].m_color, 0xFF666666u);
  // 0.05 x 255 = 12.75 rounds to 13, or 0x0D, for green and blue; the full red 0xFF is in the
  // lowest byte.
  EXPECT_EQ(c[81 + 8].m_color, 0xFF0D0DFFu);
  // The last slot is 184 = 81 + 103, the element with atomic number 103.
  EXPECT_EQ(c[dz::CColorPrefs::kSlotCount - 1].m_name, "Lawrencium");
  EXPECT_EQ(c[54 + 20].m_name, "Proline");
  EXPECT_EQ(c[75 + 5].m_name, "Uracil");
  for (int slot = 0; slot < dz::CColorPrefs::kSlotCount; ++slot) EXPECT_EQ(c[slot].m_color, c[slot].m_default) << slot;
  // Slots are reached through at(), so an index one past the end throws.
  EXPECT_THROW(c[dz::CColorPrefs::kSlotCount], std::out_of_range);
}

TEST(Preferences, StoredColoursAndRadiiReplaceTheCurrentOnes) {
  const std::string config = davizo_test::scratch_folder();
  // A folder of its own, so values stored by another test cannot leak in.
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const std::string key = "Software\\Calverin\\Orvane Test\\Preferences";
  namespace reg = ov::platform::registry;
  ASSERT_TRUE(reg::write_dword(key, "Color18", 0xFF604020u));
  ASSERT_TRUE(reg::write_text(key, "Color7", "red"));  // the wrong kind: not used
  ASSERT_TRUE(reg::write_text(key, "Radius6", "1.875"));
  ASSERT_TRUE(reg::write_text(key, "Radius1", "1,2"));    // not a number in the C locale
  ASSERT_TRUE(reg::write_text(key, "Radius7", "1.6 "));   // not wholly a number
  ASSERT_TRUE(reg::write_text(key, "Radius8", "nan"));
  ASSERT_TRUE(reg::write_dword(key, "Radius9", 2));       // the wrong kind

  dz::CColorPrefs c;
  c.GetFromRegistry("Orvane Test");
  EXPECT_EQ(c[18].m_color, 0xFF604020u);
  // Loading a colour leaves its default alone, so the original can still be restored.
  EXPECT_EQ(c[18].m_default, 0xFF000000u);
  EXPECT_EQ(c[7].m_color, c[7].m_default);

  dz::CRadiiPrefs r;
  // Open Babel's van der Waals radii (Bondi): C 1.70, H 1.10, N 1.55, O 1.52, F 1.47.
  EXPECT_EQ(r.GetRadius(6), 1.70);
  r.GetFromRegistry("Orvane Test");
  // 1.875 has an exact binary form, so parsing it must give exactly this value.
  EXPECT_EQ(r.GetRadius(6), 1.875);
  EXPECT_EQ(r.GetDefault(6), 1.70);
  // From here on, each refused text or wrong kind must leave the radius at its default: 1.10 for
  // "1,2", 1.55 for "1.6 ", 1.52 for "nan" and 1.47 for the dword.
  EXPECT_EQ(r.GetRadius(1), 1.10);
  EXPECT_EQ(r.GetRadius(7), 1.55);
  EXPECT_EQ(r.GetRadius(8), 1.52);
  EXPECT_EQ(r.GetRadius(9), 1.47);
  EXPECT_EQ(r.GetRadius(0), 1.10);  // the dummy atom takes hydrogen's
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
