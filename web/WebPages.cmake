# The player's pages as the program serves them: each page's own scripts
# (the web/*.js its <script> elements name, which must stand together) are
# joined, in their order, into one script beside the page, PAGE-bundle.js,
# that the page loads in their place. Every script the page asks for is a
# round trip through the program's URL scheme while the window starts: a
# dozen of them put the movie's first frame about 70 ms later than one.
# The web export serves its page's scripts as they are.
#
# Included, it gives leafdeck_web_page_scripts() (a page's own scripts) and
# leafdeck_bundle_web_pages(). Run as a script (cmake -DPAGE=...
# -DOUT_DIR=... -P WebPages.cmake) it writes one page and its bundle.

set(LEAFDECK_WEB_PAGES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# The <script> elements of the page's own scripts, in order (tags), and the
# scripts' paths (files).
function(leafdeck_web_page_scripts page tags files)
  get_filename_component(web ${page} DIRECTORY)
  file(READ ${page} html)
  string(REGEX MATCHALL "<script src=\"[A-Za-z0-9_.-]+\\.js\"></script>" all "${html}")
  set(own_tags "")
  set(own_files "")
  foreach(tag IN LISTS all)
    string(REGEX REPLACE "^<script src=\"([^\"]+)\"></script>$" "\\1" name "${tag}")
    if(EXISTS ${web}/${name})
      list(APPEND own_tags "${tag}")
      list(APPEND own_files ${web}/${name})
    endif()
  endforeach()
  set(${tags} "${own_tags}" PARENT_SCOPE)
  set(${files} "${own_files}" PARENT_SCOPE)
endfunction()

# Bundles each of the pages (names in web/) into out_dir; out receives the
# paths of the pages and their bundles, for the program's resources.
function(leafdeck_bundle_web_pages out out_dir)
  get_filename_component(web ${LEAFDECK_WEB_PAGES_SCRIPT} DIRECTORY)
  set(outputs "")
  foreach(name IN LISTS ARGN)
    set(page ${web}/${name})
    leafdeck_web_page_scripts(${page} tags scripts)
    get_filename_component(stem ${name} NAME_WE)
    set(page_outputs ${out_dir}/${name} ${out_dir}/${stem}-bundle.js)
    add_custom_command(OUTPUT ${page_outputs}
      COMMAND ${CMAKE_COMMAND} -DPAGE=${page} -DOUT_DIR=${out_dir} -P ${LEAFDECK_WEB_PAGES_SCRIPT}
      DEPENDS ${page} ${scripts} ${LEAFDECK_WEB_PAGES_SCRIPT}
      COMMENT "Bundling the scripts of ${name}"
      VERBATIM)
    list(APPEND outputs ${page_outputs})
    # A page that names other scripts gives another list of them.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page})
  endforeach()
  set(${out} ${outputs} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  leafdeck_web_page_scripts(${PAGE} tags scripts)
  get_filename_component(name ${PAGE} NAME)
  get_filename_component(stem ${PAGE} NAME_WE)
  if(NOT tags)
    message(FATAL_ERROR "${name} names none of web/'s scripts")
  endif()
  file(READ ${PAGE} html)
  list(JOIN tags "\n" together)
  string(FIND "${html}" "${together}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${name}: its own scripts must stand together, one <script> element a line")
  endif()
  string(REPLACE "${together}\n" "<script src=\"${stem}-bundle.js\"></script>\n" html "${html}")
  set(names "")
  foreach(script IN LISTS scripts)
    get_filename_component(script_name ${script} NAME)
    list(APPEND names ${script_name})
  endforeach()
  list(JOIN names ", " name_list)
  set(bundle "// The scripts of ${name}, joined at build time: ${name_list}.\n")
  foreach(script IN LISTS scripts)
    file(READ ${script} text)
    string(APPEND bundle "${text}\n")
  endforeach()
  file(MAKE_DIRECTORY ${OUT_DIR})
  file(WRITE ${OUT_DIR}/${name} "${html}")
  file(WRITE ${OUT_DIR}/${stem}-bundle.js "${bundle}")
endif()
