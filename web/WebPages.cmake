# The pages under web/ (host.html, pageview.html, export.html) each load
# their own modules as one classic script beside the page, PAGE-bundle.js,
# joined at build time by bundle.mjs from the entry module that the page's
# script element names:
#   <script src="host-bundle.js" data-entry="moviehost/host-page.js"></script>
# The modules are ES modules in folders by what they serve (shared/,
# moviehost/, pageview/, export/). One script, not one per module: every
# script a page asks for is a round trip through the program's URL scheme
# while the window starts, and a dozen of them put the movie's first frame
# about 70 ms later than one; and a web export opened as a file loads no
# module, only a classic script.
#
# Included, it gives leafdeck_web_page_scripts() (the script a page loads of
# its own, as the build makes it) and leafdeck_bundle_web_pages() (pages
# with their bundles, for the program's resources).

set(LEAFDECK_WEB_DIR_OF_PAGES ${CMAKE_CURRENT_LIST_DIR})
find_program(LEAFDECK_NODE node)
if(NOT LEAFDECK_NODE)
  message(FATAL_ERROR "node is missing (scripts/install-deps installs it): it joins the web pages' modules")
endif()
# Every module a bundle may take in: a change to any makes the bundles again.
file(GLOB LEAFDECK_WEB_MODULES CONFIGURE_DEPENDS
  ${LEAFDECK_WEB_DIR_OF_PAGES}/shared/*.js ${LEAFDECK_WEB_DIR_OF_PAGES}/moviehost/*.js
  ${LEAFDECK_WEB_DIR_OF_PAGES}/pageview/*.js ${LEAFDECK_WEB_DIR_OF_PAGES}/export/*.js)

# The page's own script element (tags) and the bundle it names, made into
# out_dir by a rule of the calling folder (files).
function(leafdeck_web_page_bundle page out_dir tags files)
  get_filename_component(name ${page} NAME)
  get_filename_component(stem ${page} NAME_WE)
  file(READ ${page} html)
  string(REGEX MATCHALL "<script src=\"${stem}-bundle\\.js\" data-entry=\"[A-Za-z0-9_./-]+\\.js\"></script>" found "${html}")
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${name} must load its own modules through one <script src=\"${stem}-bundle.js\" "
                        "data-entry=\"FOLDER/ENTRY.js\"></script>")
  endif()
  string(REGEX REPLACE ".*data-entry=\"([^\"]+)\".*" "\\1" entry "${found}")
  set(entry ${LEAFDECK_WEB_DIR_OF_PAGES}/${entry})
  if(NOT EXISTS ${entry})
    message(FATAL_ERROR "${name}: its entry module ${entry} does not exist")
  endif()
  set(bundle ${out_dir}/${stem}-bundle.js)
  add_custom_command(OUTPUT ${bundle}
    COMMAND ${LEAFDECK_NODE} ${LEAFDECK_WEB_DIR_OF_PAGES}/bundle.mjs ${entry} ${bundle} ${name}
    DEPENDS ${LEAFDECK_WEB_MODULES} ${LEAFDECK_WEB_DIR_OF_PAGES}/bundle.mjs ${page}
    COMMENT "Joining the modules of ${name}"
    VERBATIM)
  # A page that names another entry gives another rule.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page})
  set(${tags} "${found}" PARENT_SCOPE)
  set(${files} ${bundle} PARENT_SCOPE)
endfunction()

# The script the page loads of its own, as the build makes it: its bundle,
# beside the calling folder's other outputs (web-bundles/).
function(leafdeck_web_page_scripts page tags files)
  leafdeck_web_page_bundle(${page} ${CMAKE_CURRENT_BINARY_DIR}/web-bundles found made)
  set(${tags} "${found}" PARENT_SCOPE)
  set(${files} ${made} PARENT_SCOPE)
endfunction()

# Each of the pages (names in web/) and its bundle into out_dir; out
# receives the paths of both, for the program's resources.
function(leafdeck_bundle_web_pages out out_dir)
  set(outputs "")
  foreach(name IN LISTS ARGN)
    set(page ${LEAFDECK_WEB_DIR_OF_PAGES}/${name})
    leafdeck_web_page_bundle(${page} ${out_dir} tags bundle)
    add_custom_command(OUTPUT ${out_dir}/${name}
      COMMAND ${CMAKE_COMMAND} -E copy ${page} ${out_dir}/${name}
      DEPENDS ${page}
      VERBATIM)
    list(APPEND outputs ${out_dir}/${name} ${bundle})
  endforeach()
  set(${out} ${outputs} PARENT_SCOPE)
endfunction()
