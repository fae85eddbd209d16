// leafdeck pack SRC OUT [--player EXE]: builds a book executable from a
// source folder laid out like an unpacked work folder, or from a PDF or a
// folder of pictures, which become a source folder first (DocumentSource.h).
//
// The output is a copy of the player followed by the container: a blob for
// every resource of the resource table found in the source folder, then the
// book XML and its length, then the project XML and its length. The files
// are chosen as the player's models read the two documents: the models load
// them, and each pair is written into the element its object came from. The
// XML documents are edited in place (only the pairs change), so everything
// else the author wrote travels unchanged.
#include "DocumentSource.h"
#include "Tool.h"

#include "container/ContainerWriter.h"
#include "container/Layout.h"
#include "container/ProSaver.h"
#include "container/ResourceTable.h"
#include "book/MProjects.h"
#include "swf/uBitsEngine.h"
#include "project/LdkProjects.h"
#include "settings/ReadLimits.h"
#include "settings/XmlDocument.h"
#include "unpack/BookCheck.h"
#include "text/Errors.h"
#include "text/Ini.h"
#include "text/Text.h"

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ldk::tool {

namespace {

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
// Of duplicate elements the models apply the last one last, so the value
// goes into the last.
void SetProjectSetting(pugi::xml_node object, const std::string& name, const std::string& value) {
  pugi::xml_node element = LastChildElement(object, name);
  if (!element) element = object.append_child(name.c_str());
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

// The elements below root, root included, in document order.
std::vector<pugi::xml_node> ElementsInOrder(pugi::xml_node root) {
  std::vector<pugi::xml_node> elements;
  pugi::xml_node node = root;
  // Iterative, so that deeply nested content cannot exhaust the stack.
  while (node) {
    if (node.type() == pugi::node_element) elements.push_back(node);
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != root && !node.next_sibling()) node = node.parent();
    if (node == root) break;
    node = node.next_sibling();
  }
  return elements;
}

// A model loaded from one of the source documents as the player reads it,
// and for each of its objects the element of the document (the packer's
// own copy, which it edits) that the object came from. The models parse the
// document's text themselves, with the player's options, so the element
// found for an object is the one in the same place of the packer's copy:
// both hold the same elements, whatever else the options keep.
template <class TModel>
class TSourceModel : public IXmlLoadObserver {
public:
  TModel Model{nullptr};
  // Whether the model could load the document; a document it cannot load
  // gives no files, and the read-back of the written document says why.
  bool Loaded = false;

  void Load(pugi::xml_document& document, const std::string& subject) {
    const std::string text = XmlText(document);
    FElements = ElementsInOrder(document.document_element());
    pugi::xml_document parsed;
    try {
      ParseXmlBuffer(parsed, text.data(), text.size(), subject);
      const std::vector<pugi::xml_node> read = ElementsInOrder(parsed.document_element());
      if (read.size() != FElements.size())
        throw Exception("The " + subject + " reads back with other elements than it was written with");
      for (size_t i = 0; i < read.size(); ++i) FPlaces.emplace(read[i].internal_object(), i);
      Model.SetLoadObserver(this);
      Model.LoadFromXmlNode(parsed.document_element());
      Loaded = true;
    } catch (const std::exception&) {
      Loaded = false;
    }
    Model.SetLoadObserver(nullptr);
    FPlaces.clear();
  }

  // The element object last loaded from; none for an object the document
  // does not have.
  pugi::xml_node ElementOf(const TDeclaredObject& object) const {
    auto it = FFrom.find(&object);
    return it == FFrom.end() ? pugi::xml_node() : it->second;
  }

  void Loading(const TDeclaredObject& object, pugi::xml_node element) override {
    FFrom[&object] = FElements.at(FPlaces.at(element.internal_object()));
  }

private:
  std::vector<pugi::xml_node> FElements;
  std::unordered_map<const void*, size_t> FPlaces;
  std::unordered_map<const TDeclaredObject*, pugi::xml_node> FFrom;
};

// Walks the resource table over the source folder: each resource found
// under SRC/files/ is appended, its pair written into the documents.
class TPacker {
public:
  TPacker(const std::string& src, pugi::xml_document& project, pugi::xml_document& book, TContainerWriter& out)
      : FFiles(src + "files/"), FProjectDocument(project), FBookDocument(book), FOut(out) {}

  // What a reader would meet, in packing order.
  std::vector<TBookProblem> Problems;

  void Run() {
    ZeroPairs(FProjectDocument.document_element());
    ZeroPairs(FBookDocument.document_element());
    FProject.Load(FProjectDocument, "project XML");
    FBook.Load(FBookDocument, "book XML");
    for (const TResource& resource : ResourceTable) {
      if (!(resource.Holder == TResourceHolder::Project ? FProject.Loaded : FBook.Loaded)) continue;
      PackResource(resource);
    }
    // What a document that does not load names is not known.
    if (FProject.Loaded && FBook.Loaded) WarnUnnamed();
  }

private:
  std::string FFiles;
  pugi::xml_document& FProjectDocument;
  pugi::xml_document& FBookDocument;
  TContainerWriter& FOut;
  TSourceModel<TLdkProject> FProject;
  TSourceModel<TMBook> FBook;
  // The files packed, and the folders packed whole (the language pack).
  std::set<fs::path> FPacked;
  std::vector<fs::path> FPackedFolders;

  TPairValues AddFile(const std::string& file, uint64_t maxPos, const std::string& what) {
    FPacked.insert(fs::path(file).lexically_normal());
    return FOut.AddFileBlob(file, maxPos, what);
  }

  // A file under SRC/files/ that nothing named goes nowhere: the author
  // hears of it, so that a source copied from another book (a logo, a
  // sound) does not carry its files along unseen.
  void WarnUnnamed() {
    std::vector<std::string> unnamed;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(FFiles, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->symlink_status().type() != fs::file_type::regular) continue;
      const fs::path file = it->path().lexically_normal();
      if (FPacked.contains(file)) continue;
      const std::string text = file.string();
      if (std::any_of(FPackedFolders.begin(), FPackedFolders.end(),
                      [&](const fs::path& folder) { return text.starts_with(folder.string()); }))
        continue;
      unnamed.push_back(fs::relative(file, FFiles).generic_string());
    }
    std::sort(unnamed.begin(), unnamed.end());
    for (const std::string& name : unnamed)
      Warn("source folder", 0, "files/" + name, "no setting of the book names it, so the book goes without it");
  }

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

  // The pair named pos and size of object, which a book object holds as
  // attributes and a project object as elements.
  void SetPair(const TResource& resource, const TDeclaredObject& holder, TPairValues pair) {
    if (resource.Holder != TResourceHolder::Project) {
      SetBookPair(holder, resource.Pos, resource.Size, pair);
      return;
    }
    pugi::xml_node element = FProject.ElementOf(holder);
    // An object the document does not name gets an element of its own.
    if (!element) element = FProjectDocument.document_element().append_child(resource.Object);
    SetProjectSetting(element, resource.Pos, std::to_string(pair.Pos));
    SetProjectSetting(element, resource.Size, std::to_string(pair.Size));
  }

  // The setting that names resource's file.
  void SetName(const TResource& resource, const TDeclaredObject& holder, const std::string& value) {
    if (resource.Holder != TResourceHolder::Project) {
      SetBookSetting(FBook.ElementOf(holder), resource.Name, value);
      return;
    }
    if (pugi::xml_node element = FProject.ElementOf(holder)) SetProjectSetting(element, resource.Name, value);
  }

  void SetBookPair(const TDeclaredObject& object, const std::string& posName, const std::string& sizeName,
                   TPairValues pair) {
    const pugi::xml_node element = FBook.ElementOf(object);
    SetBookSetting(element, posName, std::to_string(pair.Pos));
    SetBookSetting(element, sizeName, std::to_string(pair.Size));
  }

  uint64_t MaxPosOf(const TResource& resource) const { return resource.SignedPos ? MaxSignedPos : MaxPos; }

  void PackResource(const TResource& resource) {
    if (resource.Form == TResourceForm::Pages) {
      PackPages();
      return;
    }
    if (!HasResourceHolder(resource, FBook.Model)) return;
    const TDeclaredObject& holder = ResourceHolder(resource, FProject.Model, FBook.Model);
    if (resource.Form == TResourceForm::Group) {
      PackGroup(resource, holder);
      return;
    }
    if (resource.ExtractTo != nullptr) {
      TTempFile zip((fs::temp_directory_path() / "leafdeck-langs-").string());
      FPackedFolders.push_back(fs::path(FFiles + resource.ExtractTo()).lexically_normal());
      if (ZipFolder(FFiles + resource.ExtractTo(), zip.Path()))
        SetPair(resource, holder, FOut.AddFileBlob(zip.Path(), MaxPosOf(resource), PackBlobWhat(resource)));
      return;
    }
    const bool named = *resource.Name != '\0';
    const std::string name = ResourceName(resource, holder);
    if (named && IsBlank(name)) return;
    const std::string relative = resource.Relative(name);
    const std::string file = FFiles + relative;
    if (!IsRegularFile(file)) {
      // A file of a fixed name is packed when it is there.
      if (named) WarnMissing(NameLabel(resource), 0, relative);
      // A player that tests this name alone would look for the blob of a
      // pair of 0 and refuse the book: the name goes too.
      if (named && resource.Presence == TResourcePresence::NameAndPos) SetName(resource, holder, "");
      return;
    }
    if (resource.Movie != nullptr) CheckMovie(resource.Movie, file, relative);
    SetPair(resource, holder, AddFile(file, MaxPosOf(resource), PackBlobWhat(resource)));
  }

  // The group's info.ini and the files its records name.
  void PackGroup(const TResource& resource, const TDeclaredObject& holder) {
    const std::string settings = FFiles + resource.Relative("");
    if (!IsRegularFile(settings)) return;
    std::vector<std::pair<uint32_t, std::string>> records;
    for (uint32_t type = 0; type < resource.Keys.size(); ++type) {
      const std::string key = resource.Keys[type];
      const std::string name = resource.Records == TRecordNames::IniKeys
                                   ? ReadIniString(settings, "info", key, "")
                                   : RecordName(resource, holder, key);
      if (IsBlank(name)) continue;
      const std::string label = RecordLabel(resource, key);
      const std::string relative = resource.RecordRelative(name, label);
      const std::string file = FFiles + relative;
      if (IsRegularFile(file))
        records.emplace_back(type, file);
      else
        WarnMissing(label, 0, relative);
    }
    FPacked.insert(fs::path(settings).lexically_normal());
    for (const auto& record : records) FPacked.insert(fs::path(record.second).lexically_normal());
    SetPair(resource, holder, FOut.AddGroupBlob(settings, records, MaxPosOf(resource), PackBlobWhat(resource)));
  }

  // Every chapter's files: the first chapter's for the book's own movie,
  // the later chapters' for the page view, which shows every chapter.
  void PackPages() {
    const TMBook& book = FBook.Model;
    if (book.Chapters->Count() == 0 || book.Chapters->Items(0)->Pages->Count() == 0)
      Warn("Chapters", 0, "", "the first chapter has no pages");
    int64_t number = 0;
    for (int c = 0; c < book.Chapters->Count(); ++c) {
      const TMPages& pages = *book.Chapters->Items(c)->Pages;
      for (int i = 0; i < pages.Count(); ++i) PackPage(*pages.Items(i), c == 0, i, ++number);
    }
  }

  // A file named by a setting of object, relative to files/, where the page
  // step writes it under that name (the page view copies a later chapter's
  // under names of its own, so only the first chapter's names must be ones
  // the player can write). Returns the source file when it was packed.
  std::string PackNamedFile(const TDeclaredObject& object, const std::string& name, const std::string& setting,
                            const std::string& posName, const std::string& sizeName, const std::string& what,
                            int64_t page, const std::string& label, bool first) {
    if (IsBlank(name)) return "";
    const std::string file = SourcePath(name, what + " " + setting);
    if (first)
      if (auto problem = TargetNameProblem(name)) Warn(label, page, name, *problem);
    if (!IsRegularFile(file)) {
      WarnMissing(label, page, name);
      return "";
    }
    SetBookPair(object, posName, sizeName, AddFile(file, MaxPos, what));
    return file;
  }

  // The page at index of its chapter, number through the book (from 1).
  void PackPage(const TMPage& page, bool first, int index, int64_t number) {
    const std::string what = "page " + std::to_string(number);
    PackNamedFile(page, page.searchtxt, "searchtxt", "pos_search_", "size_search_", what, number, "searchtxt",
                  first);
    if (!IsBlank(page.download)) {
      // The first chapter's where the player unpacks it, else under its own
      // relative name.
      const std::string unpacked = first ? layout::PageDownload(index, page.download) : "";
      std::string file = FFiles + unpacked;
      if (unpacked.empty() || !IsRegularFile(file)) file = SourcePath(page.download, what + " download");
      if (IsRegularFile(file))
        SetBookPair(page, "pos_download_", "size_download_", AddFile(file, MaxPos, what + " download"));
      else
        WarnMissing("download", number, first ? unpacked : page.download);
    }
    for (int j = 0; j < page.elem->Count(); ++j) {
      // The elements with files of their own, as the page step takes them.
      const auto* element = dynamic_cast<const TBasicVisualPageFileElement*>(page.elem->Items(j));
      if (element == nullptr) continue;
      const std::string elementWhat = what + " element " + std::to_string(j + 1);
      const std::string label = "element " + std::to_string(j + 1);
      PackNamedFile(*element, element->src, "src", "pos_", "size_", elementWhat, number, label + " src", first);
      if (const auto* video = dynamic_cast<const TMVid*>(element))
        PackNamedFile(*video, video->preview, "preview", "pos_pre_", "size_pre_", elementWhat, number,
                      label + " preview", first);
    }
    // The page view's words file lands under a name of its own.
    PackNamedFile(page, page.words, "words", "pos_words", "size_words", what + " words", number, "words", false);
    const std::string large = PackNamedFile(page, page.mobilefile2, "mobilefile2", "pos_mobilefile2",
                                            "size_mobilefile2", what, number, "mobilefile2", first);
    if (large.empty()) return;
    try {
      std::ifstream in(large, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (auto problem =
              PagePictureProblem(bytes, page.mobilefile2, FBook.Model.pagewidth, FBook.Model.pageheight))
        Warn("mobilefile2", number, page.mobilefile2, *problem);
    } catch (const std::exception& e) {
      Warn("mobilefile2", number, page.mobilefile2, MessageOf(e));
    }
  }
};

struct TPackOptions {
  std::string Src, Out, Player;
  bool Strict = false;
  bool Quiet = false;
  TDocumentOptions Document;
};

void RunPack(TPackOptions options) {
  const auto start = std::chrono::steady_clock::now();
  std::string& src = options.Src;
  const std::string& out = options.Out;
  std::string& player = options.Player;
  std::error_code ec;
  const bool document = IsDocument(src);
  if (!document && !options.Document.Given().empty())
    throw Exception(options.Document.Given() + ": for a PDF or a folder of pictures, and \"" + src +
                    "\" is a source folder");
  if (!document && !fs::is_directory(src, ec)) throw Exception("Source folder \"" + src + "\" does not exist");
  const std::string given = src;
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

  std::optional<TDocumentSource> made;
  if (document) {
    made.emplace(given, out, options.Document,
                 !options.Quiet && ::isatty(2) == 1);
    src = made->Folder();
  }

  pugi::xml_document project, book;
  LoadXml(src + "project.xml", project, "Project XML");
  LoadXml(src + "book.xml", book, "Book XML");

  // Built beside the target and renamed over it only when complete.
  TTempFile temp(out + ".partial-");
  TContainerWriter writer(temp.Path(), player);
  TPacker packer(src, project, book, writer);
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
  const size_t warnings = packer.Problems.size() + (made ? made->Warnings() : 0);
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
                  "A PDF, a folder of page pictures (taken in the natural order of their names), or a source "
                  "folder laid out like an unpacked work folder: project.xml, book.xml, files/...")
      ->required();
  cmd->add_option("OUT", options->Out, "The book executable to write")->required();
  cmd->add_option("--player", options->Player, "The player to copy (default: leafdeck-player beside leafdeck)");
  cmd->add_flag("--strict", options->Strict, "Treat every warning as an error: exit 1 and write no book");
  cmd->add_flag("--quiet", options->Quiet,
                "No progress bar and no summary line on success (warnings are still printed)");
  TDocumentOptions& doc = options->Document;
  auto* height = cmd->add_option("--height", doc.Height,
                                 "A PDF or pictures: the pages' height in pixels (the first page's sets the book's "
                                 "page size; default for a PDF 1600, for pictures the first one's own size)")
                     ->check(CLI::Range(1, 12000));
  cmd->add_option("--dpi", doc.Dpi, "A PDF: the pages' resolution instead of --height")
      ->check(CLI::Range(1.0, 2400.0))
      ->excludes(height);
  cmd->add_option("--quality", doc.Quality, "A PDF or pictures: the JPEG quality of the pages (default 85)")
      ->check(CLI::Range(1, 100));
  cmd->add_option("--title", doc.Title,
                  "A PDF or pictures: the book's title (default: the PDF's own, else the file's or folder's name)");
  cmd->add_option("--pages", doc.Pages, "A PDF or pictures: the pages to take, such as 3-40, 5, 3- or -12");
  cmd->add_flag("--rtl", doc.RightToLeft, "A PDF or pictures: the book reads from right to left");
  cmd->add_option("--password", doc.Password, "A PDF: the password of an encrypted PDF");
  cmd->callback([options] { RunPack(*options); });
}

} // namespace ldk::tool
