#include "pack/PackBook.h"

#include "book/MProjects.h"
#include "container/ContainerWriter.h"
#include "pack/Packer.h"
#include "pack/XmlEditing.h"
#include "platform/TempFile.h"
#include "project/LdkProjects.h"
#include "settings/ReadLimits.h"
#include "text/Errors.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace ldk {

TPackResult PackBook(IPackSource& source, const TPackRequest& request, IPackListener& listener) {
  std::error_code ec;
  if (!fs::is_regular_file(request.Player, ec)) throw Exception("Player \"" + request.Player + "\" is not a file");
  struct stat playerStat {};
  if (::stat(request.Player.c_str(), &playerStat) != 0)
    throw Exception("Cannot read player \"" + request.Player + "\": " + std::strerror(errno));

  pugi::xml_document project, book;
  source.ReadDocuments(project, book);

  // Built beside the target and renamed over it only when complete.
  TTempFile temp(request.Out + ".partial-");
  TContainerWriter writer(temp.Path(), request.Player);
  std::vector<TBookProblem> problems = PackResources(source, project, book, writer, request.Scratch);
  // Read back as the player reads them: beyond a limit the book could never
  // open, so that is an error; a document the models cannot load is a
  // problem like the others.
  const std::string bookText = XmlText(book), projectText = XmlText(project);
  auto readBack = [&](const std::string& what, auto load) {
    try {
      load();
    } catch (const TLimitError& e) {
      throw Exception(what + ": " + MessageOf(e) + ", so the player would refuse the book");
    } catch (const std::exception& e) {
      problems.push_back({what, 0, "", "the player cannot read it: " + MessageOf(e)});
    }
  };
  TPackResult result;
  readBack("book.xml", [&] {
    TMBook loaded(nullptr);
    loaded.LoadFromStream(bookText.data(), bookText.size());
    result.Pages = PageCount(loaded);
  });
  readBack("project.xml", [&] { TLdkProject(nullptr).LoadFromStream(projectText.data(), projectText.size()); });
  result.Problems = problems.size();
  listener.Checked(problems);
  // The partial file goes with the temporary file.
  const size_t warnings = problems.size() + request.EarlierWarnings;
  if (request.Strict && warnings > 0) throw Exception(WarningCount(warnings) + " with --strict: no book written");
  writer.AddDocument(bookText, "book XML");
  writer.AddDocument(projectText, "project XML");
  writer.Close();
  // The book runs like the player: same permission bits.
  if (::chmod(temp.Path().c_str(), playerStat.st_mode & 0777) != 0)
    throw Exception("Cannot set the mode of \"" + temp.Path() + "\": " + std::strerror(errno));
  if (::rename(temp.Path().c_str(), request.Out.c_str()) != 0)
    throw Exception("Cannot write file \"" + request.Out + "\": " + std::strerror(errno));
  temp.Keep();
  const uint64_t bytes = fs::file_size(request.Out, ec);
  result.Bytes = ec ? 0 : bytes;
  return result;
}

} // namespace ldk
