// The project settings schema: tables, defaults, a sparse document.
#include "project/LdkProjects.h"

#include "project/SettingsCompare.h"
#include "text/Text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>

using namespace ldk;
using ldk::test::SettingDifferences;
using ::testing::ElementsAre;

namespace {

// "name:K" per setting; K is I(nteger), C(ardinal), L (Int64), D(ouble),
// B(oolean), S(tring), W(ide string), or the class of an object setting.
std::string Describe(const TDeclaredObject& object) {
  // Object is left out because such settings are described by their class name. The lookup uses
  // at(), so a kind added without a letter here throws and fails the test instead of printing
  // nothing.
  static const std::map<TSettingKind, std::string> letters = {
      {TSettingKind::Integer, "I"}, {TSettingKind::Cardinal, "C"}, {TSettingKind::Int64, "L"},
      {TSettingKind::Double, "D"},  {TSettingKind::Boolean, "B"},  {TSettingKind::String, "S"},
      {TSettingKind::WideString, "W"}};
  std::string out;
  // Settings are listed in the order the table declares them, which makes the result sensitive to
  // order as well as to names and kinds. A nested object gives only its class name, with no
  // descent into it, so each class needs its own row in the test below.
  for (const TSettingInfo& s : object.Settings()) {
    if (!out.empty()) out += ' ';
    out += std::string(s.Name) + ":" +
           (s.Kind == TSettingKind::Object ? s.Object(object).ClassName() : letters.at(s.Kind));
  }
  return out;
}

} // namespace

TEST(ProjectSchema, EveryClassDeclaresItsSettingsInSchemaOrder) {
  const TLdkProject project(nullptr);
  // Adding, removing, moving or retyping a setting means changing its row here, both the count and
  // the text. The nested objects are taken from the project itself, so the rows also show that its
  // constructor creates them.
  const struct {
    const TDeclaredObject* Object;
    const char* ClassName;
    size_t Count;
    const char* Settings;
  } cases[] = {
      {&project, "TLdkProject", 75,
       "booksizetype:I swfwd:I swfht:I templatename:W videoskin:W videoskincolor:L pagewidth:I pageheight:I "
       "title:TLdkText pagination:TLdkPagination right2left:B hardcover:B hardpage:B pagethickness:D "
       "spinecurvature:D spinecolor:C gaaccount:S landscape:B canclose:B centercovor:B navbar:TLdkNavBar "
       "navbtn:TLdkButtons background:TLdkBackground usepassword:B password:S pwstart:I dragspeed:D dragarea:S "
       "dragrange:S slidedelay:D sliderepeat:B slidestart:B handcursor:B layoutfile:S preloader:TLdkPreloader "
       "logo:TLdkLogo toc:TLdkToc bgsound:B pagesound:B maxloaded:I cornerhint:B reflection:B reflectionalpha:D "
       "reflectionfade:B reflectionoffset:I zoomsnap:S zoomminscale:D zoomdoubleclick:B useminfixzoom:B "
       "pos_bookinfo_:C size_bookinfo_:C pos_mag_:C size_mag_:C pos_toolbar_:C size_toolbar_:C pos_input_:C "
       "size_input_:C pos_vs_:C size_vs_:C pos_thumbswf_:C size_thumbswf_:C fullscreenopened:B marginleft:I "
       "marginright:I margintop:I marginbottom:I minimode:B miniwidth:I miniheight:I tag_title:W tag_keywords:W "
       "tag_description:W tag_generator:W exetitle:W settings:TLdkSettings"},
      {project.title.get(), "TLdkText", 8,
       "value:W color:C size:I font:W bold:B italic:B underline:B url:S"},
      {project.pagination.get(), "TLdkPagination", 7,
       "usepagination:B color:C size:I font:S bold:B italic:B underline:B"},
      {project.navbar.get(), "TLdkNavBar", 17,
       "usetop:B usebottom:B usefile:B color:C name:W topfile:W bottomfile:W height:I scale9grid:S "
       "backgroundrepeat:B alpha:I anchors_top:S anchors_bottom:S left:I right:I pos_:I size_:C"},
      {project.navbtn.get(), "TLdkButtons", 33,
       "name:W margin_lt_x:I margin_lt_y:I margin_lb_x:I margin_lb_y:I margin_rt_x:I margin_rb_x:I firstpage:B "
       "previous:B play:B thumbnail:B fullscreen:B music:B print:B toc:B zoomin:B zoombar:B share:B download:B "
       "bookmarks:B email:B search:B searchbox:B usekey:B keyfullscreen:I keyprevpage:I keynextpage:I "
       "keyfirstpage:I keylastpage:I keyzoomin:I keyzoomout:I pos_:C size_:C"},
      {project.background.get(), "TLdkBackground", 16,
       "usefile:B usegradient:B gradienttype:S color:C color2:C filename:W filenamesrc:W backgroundrepeat:B "
       "scale9grid:S filltype:S width:I height:I alpha:D anchors:S pos_:I size_:C"},
      {project.preloader.get(), "TLdkPreloader", 3, "filename:W pos_:C size_:C"},
      {project.logo.get(), "TLdkLogo", 8,
       "usefile:B filename:W position:S width:I height:I url:S pos_:C size_:C"},
      {project.toc.get(), "TLdkToc", 3, "filename:W pos_:C size_:C"},
      {project.settings.get(), "TLdkSettings", 4, "genmobile:B genthumbnail:B extractpdflink:B extracttoc:B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ClassName);
    EXPECT_STREQ(c.Object->ClassName(), c.ClassName);
    // The count is checked separately because a mismatch there is easier to read than two long
    // strings that differ somewhere in the middle.
    EXPECT_EQ(c.Object->Settings().size(), c.Count);
    EXPECT_EQ(Describe(*c.Object), c.Settings);
    // Loading matches names in any letter case, so two names differing only in case could not be
    // told apart; lowering them first catches that. The set is new for each class, since the same
    // name, such as height, may occur in several classes.
    std::set<std::string> names;
    for (const TSettingInfo& s : c.Object->Settings()) EXPECT_TRUE(names.insert(LowerAscii(s.Name)).second) << s.Name;
  }
  // The background class adds nothing to its base.
  const TLdkBasicBg basicBg(nullptr);
  // Only the settings are compared, as the class names may differ.
  EXPECT_EQ(Describe(basicBg), Describe(*project.background));
}

TEST(ProjectSchema, AFreshProjectHoldsTheDefaults) {
  // The values below are a selection across the project and its nested objects. Documents may name
  // just a few settings, so a changed default alters how every document that omits that setting
  // loads.
  const TLdkProject project(nullptr);
  EXPECT_EQ(project.Owner, nullptr);
  EXPECT_EQ(project.exetitle, "Flash Player");
  EXPECT_EQ(project.swfwd, 900);
  EXPECT_EQ(project.swfht, 600);
  EXPECT_EQ(project.maxloaded, 30);
  EXPECT_EQ(project.margintop, 70);
  EXPECT_EQ(project.marginbottom, 75);
  // Comparing doubles exactly works here because 3.0, -0.5 and the 1.0 below have exact binary
  // forms; a default like 0.1 could need more care.
  EXPECT_EQ(project.slidedelay, 3.0);
  EXPECT_EQ(project.spinecurvature, -0.5);
  // This default is above 2147483647, the largest signed 32-bit value, so the setting needs its
  // Int64 kind to hold it as a positive number.
  EXPECT_EQ(project.videoskincolor, 3425907507);
  EXPECT_EQ(project.navbtn->keynextpage, 39);
  EXPECT_FALSE(project.navbtn->download);
  EXPECT_EQ(project.navbar->scale9grid, "15,1,85,34");
  EXPECT_EQ(project.background->color2, 10066329u);
  EXPECT_EQ(project.background->alpha, 1.0);
  EXPECT_EQ(project.logo->position, "logo_left_bottom");
  EXPECT_TRUE(project.settings->extracttoc);
  // The title's defaults name no real web site.
  EXPECT_EQ(project.title->value, "www.leafdeck.example");
  EXPECT_EQ(project.title->url, "https://www.leafdeck.example/");
  // These are all nine object settings of the project, and each must point back to this very
  // project, not merely to some owner. The list type is spelled out because the pointers have
  // different classes and no common type could be deduced from them.
  for (const TDeclaredObject* nested : std::initializer_list<const TDeclaredObject*>{
           project.title.get(), project.pagination.get(), project.navbar.get(), project.navbtn.get(),
           project.background.get(), project.preloader.get(), project.logo.get(), project.toc.get(),
           project.settings.get()})
    EXPECT_EQ(nested->Owner, &project) << nested->ClassName();
}

TEST(ProjectSchema, ADocumentNamingOnlyExetitleLeavesEverythingElseAtItsDefault) {
  // The title has letters outside ASCII, so its 19 characters take 21 bytes in UTF-8. The size
  // passed to the load is that of the bytes, and the expected text below is UTF-8 as well.
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<project>\n  <exetitle>Ärger im Bücherturm</exetitle>\n</project>\n";
  TLdkProject project(nullptr);
  project.LoadFromStream(xml.data(), xml.size());
  const TLdkProject fresh(nullptr);
  // ElementsAre demands exactly one difference, so a setting disturbed by the load would fail the
  // test even though it is not named here. The loaded value stands on the left and the default on
  // the right.
  EXPECT_THAT(SettingDifferences(project, fresh), ElementsAre("exetitle: Ärger im Bücherturm != Flash Player"));
}
