#pragma once
// The packer's walk: the resource table (container/ResourceTable.h) over a
// source, each resource the source has appended to the container and its
// pair written into the element of the documents that its object came
// from (SourceModel.h), the documents being edited in place. Which file
// stands for a resource is the unpacking's own rule read backwards: the
// source is asked for each file under the name the player lands it.
#include "pack/PackSource.h"
#include "unpack/BookCheck.h"

#include <pugixml.hpp>

#include <string>
#include <vector>

namespace ldk {

class TContainerWriter;

// Zeroes every pair of the two documents, loads the models from them,
// appends every resource of the source to out and fills in the pairs.
// Returns what a reader would meet, in packing order: files the documents
// name that the source lacks, names the player could not write, movies and
// page pictures that would not read. The language pack is zipped in a file
// of its own in scratch (a folder, ending with "/"). Raises for a name that
// would leave the source and for a blob a pair could not hold.
std::vector<TBookProblem> PackResources(const IPackSource& source, pugi::xml_document& project,
                                        pugi::xml_document& book, TContainerWriter& out,
                                        const std::string& scratch);

} // namespace ldk
