// leafdeck pack SRC OUT [--player EXE]: builds a book executable from a
// source folder laid out like an unpacked work folder.
//
// The output is a copy of the player followed by the container: every blob
// found for a pos_/size_ pair of the two XML documents, then the book XML and
// its length, then the project XML and its length. The XML documents are
// edited in place (only the pairs change), so everything else the author
// wrote travels unchanged.
#include "Tool.h"

#include "container/ContainerWriter.h"
#include "container/Layout.h"
#include "container/ProSaver.h"
#include "book/MProjects.h"
#include "media/uBitsEngine.h"
#include "project/LdkProjects.h"
#include "settings/ReadLimits.h"
#include "text/Numbers.h"
#include "unpack/BookCheck.h"
#include "text/Errors.h"
#include "text/Ini.h"
#include "text/Text.h"

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ldk::tool {

namespace {

using TPair = TPairValues;

bool SameName(const char* a, const std::string& b) { return LowerAscii(a) == LowerAscii(b); }

bool IsPairName(const char* name) {
  const std::string n = LowerAscii(name);
  return n.rfind("pos_", 0) == 0 || n.rfind("size_", 0) == 0;
}

std::vector<pugi::xml_node> ChildElements(pugi::xml_node parent, const std::string& name) {
  std::vector<pugi::xml_node> found;
  for (pugi::xml_node child : parent.children())
    if (child.type() == pugi::node_element && SameName(child.name(), name)) found.push_back(child);
  return found;
}

pugi::xml_node LastChildElement(pugi::xml_node parent, const std::string& name) {
  auto found = ChildElements(parent, name);
  return found.empty() ? pugi::xml_node() : found.back();
}

pugi::xml_attribute FindAttribute(pugi::xml_node node, const std::string& name) {
  for (pugi::xml_attribute a : node.attributes())
    if (SameName(a.name(), name)) return a;
  return pugi::xml_attribute();
}

// A setting's value as the models read it: the attribute first, then child
// elements of the same name, the last one winning.
std::string SettingValue(pugi::xml_node object, const std::string& name) {
  std::string value;
  if (pugi::xml_attribute a = FindAttribute(object, name)) value = a.value();
  for (pugi::xml_node child : ChildElements(object, name)) value = child.child_value();
  return value;
}

void SetElementText(pugi::xml_node element, const std::string& text) {
  while (element.first_child()) element.remove_child(element.first_child());
  element.append_child(pugi::node_pcdata).set_value(text.c_str());
}

// Zeroes every pair already in the document, so that offsets left over from
// another container never point into this one.
void ZeroPairs(pugi::xml_node node) {
  for (pugi::xml_attribute a : node.attributes())
    if (IsPairName(a.name())) a.set_value("0");
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    const bool leaf = !child.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
    if (IsPairName(child.name()) && leaf)
      SetElementText(child, "0");
    else
      ZeroPairs(child);
  }
}

// Project settings are elements: <background><pos_>123</pos_></background>.
// Of duplicate elements the models apply the last one last, so values are
// read across all of them and written into the last.
std::string ProjectSetting(pugi::xml_node root, const std::string& object, const std::string& name) {
  if (object.empty()) return SettingValue(root, name);
  std::string value;
  for (pugi::xml_node o : ChildElements(root, object))
    if (FindAttribute(o, name) || !ChildElements(o, name).empty()) value = SettingValue(o, name);
  return value;
}

void SetProjectSetting(pugi::xml_node root, const std::string& object, const std::string& name,
                       const std::string& value) {
  pugi::xml_node target = root;
  if (!object.empty()) {
    target = LastChildElement(root, object);
    if (!target) target = root.append_child(object.c_str());
  }
  pugi::xml_node element = LastChildElement(target, name);
  if (!element) element = target.append_child(name.c_str());
  SetElementText(element, value);
}

// Book settings are attributes; a child element of the same name would
// override the attribute when the book is read, so it is kept in step.
void SetBookSetting(pugi::xml_node object, const std::string& name, const std::string& value) {
  pugi::xml_attribute a = FindAttribute(object, name);
  if (!a) a = object.append_attribute(name.c_str());
  a.set_value(value.c_str());
  for (pugi::xml_node child : ChildElements(object, name)) SetElementText(child, value);
}

std::vector<pugi::xml_node> Items(pugi::xml_node list) {
  std::vector<pugi::xml_node> items;
  if (!list) return items;
  for (pugi::xml_node child : list.children())
    if (child.type() == pugi::node_element) items.push_back(child);
  return items;
}

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

void LoadXml(const std::string& path, pugi::xml_document& doc, const std::string& what) {
  if (!IsRegularFile(path)) throw Exception(what + " \"" + path + "\" does not exist");
  // Everything the author wrote is kept: comments, processing instructions,
  // the declaration and the white space between elements.
  const unsigned options = pugi::parse_full | pugi::parse_ws_pcdata;
  pugi::xml_parse_result result = doc.load_file(path.c_str(), options);
  if (!result)
    throw Exception(what + " \"" + path + "\": " + result.description() + " at offset " +
                    std::to_string(result.offset));
  if (!doc.document_element()) throw Exception(what + " \"" + path + "\" has no root element");
}

// The XML text that goes into the container: UTF-8 with its declaration.
std::string XmlText(pugi::xml_document& doc) {
  pugi::xml_node decl = doc.first_child();
  if (decl.type() != pugi::node_declaration) {
    decl = doc.prepend_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
  } else if (pugi::xml_attribute enc = decl.attribute("encoding")) {
    enc.set_value("UTF-8");
  }
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

// A file that is removed again unless it is kept.
class TTempFile {
public:
  explicit TTempFile(const std::string& pattern) : FPath(pattern + "XXXXXX") {
    int fd = ::mkstemp(FPath.data());
    if (fd < 0) throw Exception("Cannot create a file next to \"" + pattern + "\": " + std::strerror(errno));
    ::close(fd);
  }
  ~TTempFile() {
    if (!FPath.empty()) ::unlink(FPath.c_str());
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  const std::string& Path() const { return FPath; }
  void Keep() { FPath.clear(); }

private:
  std::string FPath;
};

// Zips every file under folder (relative names with "/") into zipPath.
// Returns false when there is no file to zip.
bool ZipFolder(const std::string& folder, const std::string& zipPath) {
  std::vector<std::string> names;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Links are not followed, so the pack holds only what lies in the folder.
    if (it->symlink_status().type() == fs::file_type::regular)
      names.push_back(fs::relative(it->path(), folder).generic_string());
  }
  if (ec) throw Exception("Cannot list folder \"" + folder + "\": " + ec.message());
  if (names.empty()) return false;
  std::sort(names.begin(), names.end());

  int error = 0;
  zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, error);
    std::string message = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw Exception("Cannot create the language pack: " + message);
  }
  auto fail = [&](const std::string& what) {
    std::string message = what + ": " + zip_strerror(archive);
    zip_discard(archive);
    throw Exception("Cannot create the language pack: " + message);
  };
  for (const auto& name : names) {
    const std::string path = folder + name;
    zip_source_t* source = zip_source_file(archive, path.c_str(), 0, -1);
    if (source == nullptr) fail(path);
    if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      zip_source_free(source);
      fail(path);
    }
  }
  if (zip_close(archive) != 0) fail(zipPath);
  return true;
}

// Finds each pair's file under SRC/files/ and appends it.
class TPacker {
public:
  TPacker(const std::string& src, pugi::xml_node project, pugi::xml_node book, TContainerWriter& out)
      : FFiles(src + "files/"), FProject(project), FBook(book), FOut(out) {}

  // What a reader would meet, in packing order.
  std::vector<TBookProblem> Problems;

  void Run() {
    ZeroPairs(FProject);
    ZeroPairs(FBook);
    PackBackground();
    PackNavButtons();
    PackNavBar();
    PackProjectFile("preloader", layout::Preloader(), MaxPos);
    PackLogo();
    PackSearchIndex();
    PackToc();
    PackBookDownload();
    PackLanguages();
    PackFirstChapter();
    PackEngineFiles();
  }

private:
  std::string FFiles;
  pugi::xml_node FProject;
  pugi::xml_node FBook;
  TContainerWriter& FOut;

  void Warn(const std::string& setting, int64_t page, const std::string& file, const std::string& problem) {
    Problems.push_back({setting, page, file, problem});
  }
  void WarnMissing(const std::string& setting, int64_t page, const std::string& file) {
    Warn(setting, page, file, "missing from the source folder, so the book goes without it");
  }
  // A movie the start or the engine loads: a SWF whose frame size reads.
  void CheckMovie(const std::string& setting, const std::string& file, const std::string& relative) {
    try {
      TFileByteStream stream(file);
      if (auto problem = MovieProblem(stream, relative)) Warn(setting, 0, relative, *problem);
    } catch (const std::exception& e) {
      Warn(setting, 0, relative, MessageOf(e));
    }
  }

  // SRC/files/ + a relative name that must stay inside SRC.
  std::string SourcePath(const std::string& relative, const std::string& what) const {
    return FFiles + SafeRelativeName(relative, what);
  }

  void SetProjectPair(const std::string& object, const std::string& posName, const std::string& sizeName,
                      TPair pair) {
    SetProjectSetting(FProject, object, posName, std::to_string(pair.Pos));
    SetProjectSetting(FProject, object, sizeName, std::to_string(pair.Size));
  }

  void SetBookPair(pugi::xml_node object, const std::string& posName, const std::string& sizeName, TPair pair) {
    SetBookSetting(object, posName, std::to_string(pair.Pos));
    SetBookSetting(object, sizeName, std::to_string(pair.Size));
  }

  void PackBackground() {
    const std::string name = ProjectSetting(FProject, "background", "filename");
    if (IsBlank(name)) return;
    const std::string relative = layout::Background(name);
    const std::string file = SourcePath(relative, "background filename");
    if (IsRegularFile(file))
      SetProjectPair("background", "pos_", "size_", FOut.AddFileBlob(file, MaxSignedPos, "background"));
    else
      WarnMissing("background filename", 0, relative);
  }

  void PackNavButtons() {
    const std::string settings = FFiles + layout::NavBtnInfo();
    if (!IsRegularFile(settings)) return;
    std::vector<std::pair<uint32_t, std::string>> records;
    for (uint32_t type = 0; type < NavBtnKeys.size(); ++type) {
      const std::string key = NavBtnKeys[type];
      const std::string name = ReadIniString(settings, "info", key, "");
      if (IsBlank(name)) continue;
      const std::string relative = layout::NavBtnFile(name, "navbtn info.ini key " + key);
      const std::string file = FFiles + relative;
      if (IsRegularFile(file))
        records.emplace_back(type, file);
      else
        WarnMissing("navbtn info.ini key " + key, 0, relative);
    }
    SetProjectPair("navbtn", "pos_", "size_", FOut.AddGroupBlob(settings, records, MaxPos, "navbtn group"));
  }

  void PackNavBar() {
    const std::string settings = FFiles + layout::NavBarInfo();
    if (!IsRegularFile(settings)) return;
    std::vector<std::pair<uint32_t, std::string>> records;
    for (uint32_t type = 0; type < NavBarKeys.size(); ++type) {
      const std::string name = ProjectSetting(FProject, "navbar", NavBarKeys[type]);
      if (IsBlank(name)) continue;
      const std::string relative = layout::NavBarFile(name, std::string("navbar ") + NavBarKeys[type]);
      const std::string file = FFiles + relative;
      if (IsRegularFile(file))
        records.emplace_back(type, file);
      else
        WarnMissing(std::string("navbar ") + NavBarKeys[type], 0, relative);
    }
    SetProjectPair("navbar", "pos_", "size_", FOut.AddGroupBlob(settings, records, MaxSignedPos, "navbar group"));
  }

  // A project object whose file is unpacked under a fixed relative name.
  void PackProjectFile(const std::string& object, const std::string& relative, uint64_t maxPos) {
    if (IsBlank(ProjectSetting(FProject, object, "filename"))) return;
    const std::string file = FFiles + relative;
    if (!IsRegularFile(file)) {
      WarnMissing(object + " filename", 0, relative);
      return;
    }
    if (object == "preloader") CheckMovie("preloader filename", file, relative);
    SetProjectPair(object, "pos_", "size_", FOut.AddFileBlob(file, maxPos, object));
  }

  void PackLogo() {
    const std::string name = ProjectSetting(FProject, "logo", "filename");
    if (IsBlank(name)) return;
    PackProjectFile("logo", SafeRelativeName(layout::Logo(name), "logo filename"), MaxPos);
  }

  void PackToc() {
    const std::string name = ProjectSetting(FProject, "toc", "filename");
    if (IsBlank(name)) return;
    PackProjectFile("toc", layout::Toc(name), MaxPos);
  }

  void PackSearchIndex() {
    const std::string name = SettingValue(FBook, "searchindex");
    if (IsBlank(name)) return;
    const std::string file = FFiles + layout::SearchIndex(name);
    if (IsRegularFile(file))
      SetBookPair(FBook, "pos_search_", "size_search_", FOut.AddFileBlob(file, MaxPos, "search index"));
    else
      WarnMissing("searchindex", 0, layout::SearchIndex(name));
  }

  void PackBookDownload() {
    const std::string name = SettingValue(FBook, "download");
    if (IsBlank(name)) return;
    const std::string file = FFiles + layout::BookDownload(name);
    if (IsRegularFile(file))
      SetBookPair(FBook, "pos_download_", "size_download_", FOut.AddFileBlob(file, MaxPos, "book download"));
    else
      WarnMissing("download", 0, layout::BookDownload(name));
  }

  void PackLanguages() {
    TTempFile zip((fs::temp_directory_path() / "leafdeck-langs-").string());
    if (ZipFolder(FFiles + layout::LanguagesFolder(), zip.Path()))
      SetBookPair(FBook, "pos_langs_", "size_langs_", FOut.AddFileBlob(zip.Path(), MaxPos, "language pack"));
  }

  // Only the first chapter's files are unpacked by the player, so only they
  // are packed.
  void PackFirstChapter() {
    const std::vector<pugi::xml_node> chapters = Items(LastChildElement(FBook, "Chapters"));
    if (chapters.empty()) {
      Warn("Chapters", 0, "", "the first chapter has no pages");
      return;
    }
    pugi::xml_node chapter = chapters.front();
    if (!IsBlank(SettingValue(chapter, "bgsound"))) {
      const std::string file = FFiles + layout::BackgroundSound();
      if (IsRegularFile(file))
        SetBookPair(chapter, "pos_", "size_", FOut.AddFileBlob(file, MaxPos, "background sound"));
      else
        WarnMissing("bgsound", 0, layout::BackgroundSound());
    }
    const std::vector<pugi::xml_node> pages = Items(LastChildElement(chapter, "Pages"));
    if (pages.empty()) Warn("Chapters", 0, "", "the first chapter has no pages");
    for (size_t i = 0; i < pages.size(); ++i) PackPage(pages[i], i);
  }

  // A file named by a setting, relative to files/, where the page step
  // writes it under that name. Returns the source file when it was packed.
  std::string PackNamedFile(pugi::xml_node object, const std::string& setting, const std::string& posName,
                            const std::string& sizeName, const std::string& what, int64_t page,
                            const std::string& label) {
    const std::string name = SettingValue(object, setting);
    if (IsBlank(name)) return "";
    const std::string file = SourcePath(name, what + " " + setting);
    if (auto problem = TargetNameProblem(name)) Warn(label, page, name, *problem);
    if (!IsRegularFile(file)) {
      WarnMissing(label, page, name);
      return "";
    }
    SetBookPair(object, posName, sizeName, FOut.AddFileBlob(file, MaxPos, what));
    return file;
  }

  int32_t BookSize(const char* name) const {
    int32_t value = 0;
    return TryParseInt(TrimBlanks(SettingValue(FBook, name)), value) ? value : 0;
  }

  void PackPage(pugi::xml_node page, size_t index) {
    const std::string what = "page " + std::to_string(index + 1);
    const int64_t number = int64_t(index) + 1;
    PackNamedFile(page, "searchtxt", "pos_search_", "size_search_", what, number, "searchtxt");
    const std::string download = SettingValue(page, "download");
    if (!IsBlank(download)) {
      // Where the player unpacks it, else under its own relative name.
      std::string file = FFiles + layout::PageDownload(int64_t(index), download);
      if (!IsRegularFile(file)) file = SourcePath(download, what + " download");
      if (IsRegularFile(file))
        SetBookPair(page, "pos_download_", "size_download_", FOut.AddFileBlob(file, MaxPos, what + " download"));
      else
        WarnMissing("download", number, layout::PageDownload(int64_t(index), download));
    }
    const std::vector<pugi::xml_node> elements = Items(LastChildElement(page, "elem"));
    for (size_t j = 0; j < elements.size(); ++j) {
      const std::string kind = elements[j].name();
      if (kind != "img" && kind != "gif" && kind != "snd" && kind != "vid") continue;
      const std::string elementWhat = what + " element " + std::to_string(j + 1);
      const std::string label = "element " + std::to_string(j + 1);
      PackNamedFile(elements[j], "src", "pos_", "size_", elementWhat, number, label + " src");
      if (kind == "vid")
        PackNamedFile(elements[j], "preview", "pos_pre_", "size_pre_", elementWhat, number, label + " preview");
    }
    const std::string large =
        PackNamedFile(page, "mobilefile2", "pos_mobilefile2", "size_mobilefile2", what, number, "mobilefile2");
    if (large.empty()) return;
    const std::string name = SettingValue(page, "mobilefile2");
    try {
      std::ifstream in(large, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (auto problem = PagePictureProblem(bytes, name, BookSize("pagewidth"), BookSize("pageheight")))
        Warn("mobilefile2", number, name, *problem);
    } catch (const std::exception& e) {
      Warn("mobilefile2", number, name, MessageOf(e));
    }
  }

  void PackEngineFiles() {
    for (const layout::TEngineFile& f : layout::EngineFiles) {
      const std::string file = FFiles + f.Relative;
      if (!IsRegularFile(file)) continue;
      if (LowerAscii(ExtractFileExt(f.Relative)) == ".swf") CheckMovie("engine movie", file, f.Relative);
      SetProjectPair("", std::string("pos_") + f.Key, std::string("size_") + f.Key,
                     FOut.AddFileBlob(file, MaxPos, f.Relative));
    }
  }
};

struct TPackOptions {
  std::string Src, Out, Player;
  bool Strict = false;
  bool Quiet = false;
};

void RunPack(TPackOptions options) {
  const auto start = std::chrono::steady_clock::now();
  std::string& src = options.Src;
  const std::string& out = options.Out;
  std::string& player = options.Player;
  std::error_code ec;
  if (!fs::is_directory(src, ec)) throw Exception("Source folder \"" + src + "\" does not exist");
  if (src.back() != '/') src += '/';
  if (player.empty()) {
    player = DefaultPlayerPath();
    if (!IsRegularFile(player))
      throw Exception("No player at \"" + player + "\"; build leafdeck-player or name one with --player");
  } else if (!IsRegularFile(player)) {
    throw Exception("Player \"" + player + "\" is not a file");
  }
  struct stat playerStat {};
  if (::stat(player.c_str(), &playerStat) != 0)
    throw Exception("Cannot read player \"" + player + "\": " + std::strerror(errno));

  pugi::xml_document project, book;
  LoadXml(src + "project.xml", project, "Project XML");
  LoadXml(src + "book.xml", book, "Book XML");

  // Built beside the target and renamed over it only when complete.
  TTempFile temp(out + ".partial-");
  TContainerWriter writer(temp.Path(), player);
  TPacker packer(src, project.document_element(), book.document_element(), writer);
  packer.Run();
  // Read back as the player reads them: beyond a limit the book could never
  // open, so that is an error; a document the models cannot load is a
  // warning like the others.
  const std::string bookText = XmlText(book), projectText = XmlText(project);
  auto readBack = [&](const std::string& what, auto load) {
    try {
      load();
    } catch (const TLimitError& e) {
      throw Exception(what + ": " + MessageOf(e) + ", so the player would refuse the book");
    } catch (const std::exception& e) {
      packer.Problems.push_back({what, 0, "", "the player cannot read it: " + MessageOf(e)});
    }
  };
  int pages = 0;
  readBack("book.xml", [&] {
    TMBook loaded(nullptr);
    loaded.LoadFromStream(bookText.data(), bookText.size());
    pages = PageCount(loaded);
  });
  readBack("project.xml", [&] { TLdkProject(nullptr).LoadFromStream(projectText.data(), projectText.size()); });
  // The report goes to standard error: one line a problem, then a count.
  for (const TBookProblem& p : packer.Problems) std::cerr << "warning: " << p.Line() << "\n";
  const size_t warnings = packer.Problems.size();
  const std::string count = std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
  if (warnings > 0) std::cerr << count << "\n" << std::flush;
  // The partial file goes with the temporary file.
  if (options.Strict && warnings > 0) throw Exception(count + " with --strict: no book written");
  writer.AddDocument(bookText, "book XML");
  writer.AddDocument(projectText, "project XML");
  writer.Close();
  // The book runs like the player: same permission bits.
  if (::chmod(temp.Path().c_str(), playerStat.st_mode & 0777) != 0)
    throw Exception("Cannot set the mode of \"" + temp.Path() + "\": " + std::strerror(errno));
  if (::rename(temp.Path().c_str(), out.c_str()) != 0)
    throw Exception("Cannot write file \"" + out + "\": " + std::strerror(errno));
  temp.Keep();
  if (!options.Quiet) {
    std::error_code sizeError;
    const uint64_t bytes = fs::file_size(out, sizeError);
    std::cout << SummaryLine(out, pages, sizeError ? 0 : bytes, "packed", std::chrono::steady_clock::now() - start)
              << "\n";
  }
}

} // namespace

void AddPackCommand(CLI::App& app) {
  auto* cmd = app.add_subcommand(
      "pack", "Builds a book executable: a copy of the player with the book's container appended.");
  auto options = std::make_shared<TPackOptions>();
  cmd->add_option("SRC", options->Src,
                  "Source folder laid out like an unpacked work folder: project.xml, book.xml, files/...")
      ->required();
  cmd->add_option("OUT", options->Out, "The book executable to write")->required();
  cmd->add_option("--player", options->Player, "The player to copy (default: leafdeck-player beside leafdeck)");
  cmd->add_flag("--strict", options->Strict, "Treat every warning as an error: exit 1 and write no book");
  cmd->add_flag("--quiet", options->Quiet, "No summary line on success (warnings are still printed)");
  cmd->callback([options] { RunPack(*options); });
}

} // namespace ldk::tool
