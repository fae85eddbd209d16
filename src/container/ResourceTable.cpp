/*
 * Describes as data where each resource of a book is recorded, when it counts as present and which
 * relative file name it gets, and gives the functions that read such a row. ResourceHolder turns a
 * row into the object that carries its settings, and that object is then handed to
 * ResourcePresent, ResourcePair or ResourceName. Settings are looked up by their text name at run
 * time, so a misspelt name in a row compiles and raises an exception only when the row is used.
 * For a book that may have no chapter, HasResourceHolder has to be asked before ResourceHolder.
 */
#include "container/ResourceTable.h"

#include "container/Layout.h"
#include "text/Errors.h"
#include "text/Text.h"

namespace ldk {

namespace {

// A project object holding a file of its own under a fixed name or one made
// from its filename setting.
constexpr TResource ProjectFile(const char* step, const char* object, std::string (*relative)(const std::string&),
                                bool keepsName, const char* movie) {
  // The object name does three jobs: it is the project setting that ResourceHolder follows, and
  // the text of both message labels. With NameAndPair, a blank filename, a zero position or a zero
  // size each make the file count as absent.
  return {.Step = step,
          .Logged = true,
          .Progress = 0,
          .Scope = nullptr,
          .Holder = TResourceHolder::Project,
          .Object = object,
          .Name = "filename",
          .Pos = "pos_",
          .Size = "size_",
          .SignedPos = false,
          .Form = TResourceForm::Sized,
          .Presence = TResourcePresence::NameAndPair,
          .Relative = relative,
          .KeepsName = keepsName,
          .ExtractTo = nullptr,
          .Records = TRecordNames::None,
          .Keys = {},
          .RecordRelative = nullptr,
          .What = object,
          .PackWhat = object,
          .Movie = movie};
}

// An engine file: a pair of the project's root named by key ("bookinfo_"),
// unpacked last under its fixed name, in messages by that name.
constexpr TResource EngineFile(const char* pos, const char* size, std::string (*relative)(const std::string&),
                               bool movie) {
  // The empty Object makes ResourceHolder return the project itself, where these pairs are
  // declared. What and PackWhat stay null, so BlobWhat and PackBlobWhat build the label from
  // Relative, which works because each engine row passes a FixedName that ignores its argument.
  return {.Step = "SplitEngineFiles",
          .Logged = false,
          .Progress = 0,
          .Scope = nullptr,
          .Holder = TResourceHolder::Project,
          .Object = "",
          .Name = "",
          .Pos = pos,
          .Size = size,
          .SignedPos = false,
          .Form = TResourceForm::Sized,
          .Presence = TResourcePresence::Pair,
          .Relative = relative,
          .KeepsName = false,
          .ExtractTo = nullptr,
          .Records = TRecordNames::None,
          .Keys = {},
          .RecordRelative = nullptr,
          .What = nullptr,
          .PackWhat = nullptr,
          .Movie = movie ? "engine movie" : nullptr};
}

// Adapts a layout function without parameters to the signature of Relative. Each Fixed yields a
// plain function of its own, so a row can hold it as an ordinary pointer, and calling it with an
// empty name is fine.
template <std::string (*Fixed)()> std::string FixedName(const std::string&) { return Fixed(); }

} // namespace

// The rows stand in the order in which TProjectOpener::Split runs its steps, with the pages before
// the engine files. In Object, Name, Pos and Size "none" is written as an empty string, never as
// null, because the functions below read the first character or look the text up. In What and
// PackWhat null has a meaning of its own: take the label from Relative. A new row needs the array
// size raised as well, or the table does not compile.
const std::array<TResource, 17> ResourceTable = {{
    {.Step = "SplitProjBg",
     .Logged = true,
     .Progress = 0,
     .Scope = nullptr,
     .Holder = TResourceHolder::Project,
     .Object = "background",
     .Name = "filename",
     .Pos = "pos_",
     .Size = "size_",
     .SignedPos = true,
     .Form = TResourceForm::LengthField,
     .Presence = TResourcePresence::NameAndPositive,
     .Relative = layout::Background,
     .KeepsName = false,
     .ExtractTo = nullptr,
     .Records = TRecordNames::None,
     .Keys = {},
     .RecordRelative = nullptr,
     .What = "background",
     .PackWhat = "background",
     .Movie = nullptr},
    {.Step = "SplitProjNavBtn",
     .Logged = true,
     .Progress = 0,
     .Scope = nullptr,
     .Holder = TResourceHolder::Project,
     .Object = "navbtn",
     .Name = "",
     .Pos = "pos_",
     .Size = "size_",
     .SignedPos = false,
     .Form = TResourceForm::Group,
     .Presence = TResourcePresence::Pair,
     .Relative = FixedName<layout::NavBtnInfo>,
     .KeepsName = false,
     .ExtractTo = nullptr,
     .Records = TRecordNames::IniKeys,
     .Keys = NavBtnKeys,
     .RecordRelative = layout::NavBtnFile,
     .What = "navbtn",
     .PackWhat = "navbtn group",
     .Movie = nullptr},
    {.Step = "SplitProjNavBarBg",
     .Logged = true,
     .Progress = 0,
     .Scope = nullptr,
     .Holder = TResourceHolder::Project,
     .Object = "navbar",
     .Name = "",
     .Pos = "pos_",
     .Size = "size_",
     .SignedPos = true,
     .Form = TResourceForm::Group,
     .Presence = TResourcePresence::Pair,
     .Relative = FixedName<layout::NavBarInfo>,
     .KeepsName = false,
     .ExtractTo = nullptr,
     .Records = TRecordNames::Settings,
     .Keys = NavBarKeys,
     .RecordRelative = layout::NavBarFile,
     .What = "navbar",
     .PackWhat = "navbar group",
     .Movie = nullptr},
    ProjectFile("SplitPreloader", "preloader", FixedName<layout::Preloader>, false, "preloader filename"),
    ProjectFile("SplitLogo", "logo", layout::Logo, false, nullptr),
    {.Step = "SplitSearchFile",
     .Logged = true,
     .Progress = 0,
     .Scope = nullptr,
     .Holder = TResourceHolder::Book,
     .Object = "",
     .Name = "searchindex",
     .Pos = "pos_search_",
     .Size = "size_search_",
     .SignedPos = false,
     .Form = TResourceForm::Sized,
     .Presence = TResourcePresence::NameAndPair,
     .Relative = layout::SearchIndex,
     .KeepsName = true,
     .ExtractTo = nullptr,
     .Records = TRecordNames::None,
     .Keys = {},
     .RecordRelative = nullptr,
     .What = "search index",
     .PackWhat = "search index",
     .Movie = nullptr},
    ProjectFile("SplitToc", "toc", layout::Toc, true, nullptr),
    {.Step = "SplitBgSound",
     .Logged = false,
     .Progress = 5,
     .Scope = nullptr,
     .Holder = TResourceHolder::FirstChapter,
     .Object = "",
     .Name = "bgsound",
     .Pos = "pos_",
     .Size = "size_",
     .SignedPos = false,
     .Form = TResourceForm::LengthField,
     .Presence = TResourcePresence::NameAndPos,
     .Relative = FixedName<layout::BackgroundSound>,
     .KeepsName = false,
     .ExtractTo = nullptr,
     .Records = TRecordNames::None,
     .Keys = {},
     .RecordRelative = nullptr,
     .What = "bgsound",
     .PackWhat = "background sound",
     .Movie = nullptr},
    {.Step = "SplitDownloadFiles",
     .Logged = true,
     .Progress = 10,
     .Scope = "[ProSaver.SplitDownloadFiles]: Error:",
     .Holder = TResourceHolder::Book,
     .Object = "",
     .Name = "download",
     .Pos = "pos_download_",
     .Size = "size_download_",
     .SignedPos = false,
     .Form = TResourceForm::Sized,
     .Presence = TResourcePresence::ShownDownload,
     .Relative = layout::BookDownload,
     .KeepsName = true,
     .ExtractTo = nullptr,
     .Records = TRecordNames::None,
     .Keys = {},
     .RecordRelative = nullptr,
     .What = "book download",
     .PackWhat = "book download",
     .Movie = nullptr},
    {.Step = "SplitLanguageXMLs",
     .Logged = true,
     .Progress = 0,
     .Scope = nullptr,
     .Holder = TResourceHolder::Book,
     .Object = "",
     .Name = "",
     .Pos = "pos_langs_",
     .Size = "size_langs_",
     .SignedPos = false,
     .Form = TResourceForm::LengthField,
     .Presence = TResourcePresence::Pair,
     .Relative = FixedName<layout::LanguagePack>,
     .KeepsName = false,
     .ExtractTo = layout::LanguagesFolder,
     .Records = TRecordNames::None,
     .Keys = {},
     .RecordRelative = nullptr,
     .What = "language pack",
     .PackWhat = "language pack",
     .Movie = nullptr},
    {.Step = "SplitPages",
     .Logged = true,
     .Progress = 0,
     .Scope = nullptr,
     .Holder = TResourceHolder::FirstChapter,
     .Object = "",
     .Name = "",
     .Pos = "",
     .Size = "",
     .SignedPos = false,
     .Form = TResourceForm::Pages,
     .Presence = TResourcePresence::Always,
     .Relative = nullptr,
     .KeepsName = false,
     .ExtractTo = nullptr,
     .Records = TRecordNames::None,
     .Keys = {},
     .RecordRelative = nullptr,
     .What = "pages",
     .PackWhat = "pages",
     .Movie = nullptr},
    EngineFile("pos_bookinfo_", "size_bookinfo_", FixedName<layout::Framework>, true),
    EngineFile("pos_mag_", "size_mag_", FixedName<layout::Mag>, true),
    EngineFile("pos_toolbar_", "size_toolbar_", FixedName<layout::Toolbar>, true),
    EngineFile("pos_input_", "size_input_", FixedName<layout::InputImage>, false),
    EngineFile("pos_vs_", "size_vs_", FixedName<layout::VideoSkin>, true),
    EngineFile("pos_thumbswf_", "size_thumbswf_", FixedName<layout::ThumbMovie>, true),
}};

namespace {

const TSettingInfo& Setting(const TDeclaredObject& object, const char* name) {
  const TSettingInfo* setting = object.Settings().Find(name);
  // A wrong name in a row ends here with the class and the setting in the message, instead of a
  // null pointer being followed.
  if (setting == nullptr)
    throw Exception(std::string(object.ClassName()) + " has no setting \"" + name + "\" for the resource table");
  return *setting;
}

// std::get_if matches the exact type held and converts nothing, hence one test for each integer
// type. Widening to 64 bits keeps both ranges intact: a signed -1 stays -1, and an unsigned
// 4294967295 stays positive, so the tests on the sign in ResourcePresent hold for either kind.
int64_t IntegerValue(const TSettingValue& value) {
  if (const auto* v = std::get_if<int32_t>(&value)) return *v;
  if (const auto* v = std::get_if<uint32_t>(&value)) return *v;
  if (const auto* v = std::get_if<int64_t>(&value)) return *v;
  throw Exception("A pair setting of the resource table is no integer");
}

} // namespace

bool HasResourceHolder(const TResource& r, const TMBook& book) {
  // Only the first chapter can be missing; for the other holders the chapter list is not even
  // looked at.
  return r.Holder != TResourceHolder::FirstChapter || book.Chapters->Count() > 0;
}

// The result refers into the project or book passed in, so it must not be used after they are
// gone.
const TDeclaredObject& ResourceHolder(const TResource& r, const TLdkProject& project, const TMBook& book) {
  switch (r.Holder) {
  case TResourceHolder::Project:
    // A row with an Object, such as "navbtn", goes one level down, through the project setting of
    // that name; a row without one has its settings on the project.
    return *r.Object == '\0' ? project : Setting(project, r.Object).Object(project);
  case TResourceHolder::Book:
    return book;
  case TResourceHolder::FirstChapter:
    // The first chapter must exist; its list raises an index error otherwise.
    return *book.Chapters->Items(0);
  }
  // Reached only by a holder value that no case handles; running off the end of a function that
  // returns a reference would be undefined behaviour.
  throw Exception("Unknown holder in the resource table");
}

// An empty result can mean that the row has no name setting or that the setting itself is empty. A
// setting that holds something other than a string makes std::get throw std::bad_variant_access.
std::string ResourceName(const TResource& r, const TDeclaredObject& holder) {
  if (*r.Name == '\0') return std::string();
  return std::get<std::string>(Setting(holder, r.Name).Value(holder));
}

// The key is itself the name of a setting on the holder, so a key the holder does not declare
// raises the exception of Setting.
std::string RecordName(const TResource&, const TDeclaredObject& holder, const std::string& key) {
  return std::get<std::string>(Setting(holder, key.c_str()).Value(holder));
}

// Needs a row that names both settings. The pages row names neither, so its Presence has to be
// tested before this is called.
TResourcePair ResourcePair(const TResource& r, const TDeclaredObject& holder) {
  return {IntegerValue(Setting(holder, r.Pos).Value(holder)), IntegerValue(Setting(holder, r.Size).Value(holder))};
}

bool ResourcePresent(const TResource& r, const TDeclaredObject& holder, const TLdkProject& project) {
  // Must come before the pair is read, since the pages row has no pair to look up.
  if (r.Presence == TResourcePresence::Always) return true;
  const TResourcePair pair = ResourcePair(r, holder);
  switch (r.Presence) {
  case TResourcePresence::NameAndPair:
    return !IsBlank(ResourceName(r, holder)) && pair.Pos != 0 && pair.Size != 0;
  // A negative position counts as absent here, whereas the Pair rule takes any position but 0: -1
  // with size 10 is absent for the background and present for the navbar.
  case TResourcePresence::NameAndPositive:
    return !IsBlank(ResourceName(r, holder)) && pair.Pos > 0 && pair.Size != 0;
  case TResourcePresence::Pair:
    return pair.Pos != 0 && pair.Size != 0;
  // The size is left out of the test: a named sound at position 100 with size 0 is still present.
  case TResourcePresence::NameAndPos:
    return !IsBlank(ResourceName(r, holder)) && pair.Pos != 0;
  // Depends on the project's download button as well as on the holder, which is why the project is
  // passed in. Neither the name nor the size is tested.
  case TResourcePresence::ShownDownload:
    return project.navbtn->download && pair.Pos != 0;
  case TResourcePresence::Always:
    break;
  }
  return true;
}

// ResourcePresent answers false both for a blank name and for a name at position 0; this singles
// out the second case. The Presence test stands first so that the pair is not read for rows that
// have none.
bool NamedWithoutBlob(const TResource& r, const TDeclaredObject& holder) {
  return r.Presence == TResourcePresence::NameAndPos && !IsBlank(ResourceName(r, holder)) &&
         ResourcePair(r, holder).Pos == 0;
}

// A row may leave What null only if it has a Relative that gives a usable name for an empty
// argument.
std::string BlobWhat(const TResource& r) { return r.What ? r.What : ExtractFileName(r.Relative("")); }

// Unlike BlobWhat, the fallback keeps the whole relative path, not just its last part.
std::string PackBlobWhat(const TResource& r) { return r.PackWhat ? r.PackWhat : r.Relative(""); }

// Gives "background filename" for a setting of a project object, and plain "searchindex" where the
// row has no Object.
std::string NameLabel(const TResource& r) {
  return *r.Object == '\0' ? std::string(r.Name) : std::string(r.Object) + " " + r.Name;
}

// The key "play" of the buttons becomes "navbtn info.ini key play", while the navbar's "topfile"
// becomes "navbar topfile", so a message shows whether the name came from the ini file or from a
// setting.
std::string RecordLabel(const TResource& r, const std::string& key) {
  return std::string(r.Object) + (r.Records == TRecordNames::IniKeys ? " info.ini key " : " ") + key;
}

} // namespace ldk
