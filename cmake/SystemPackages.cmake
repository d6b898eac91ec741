# The system libraries the tree builds against, each found once per
# configure, with targets every folder sees. The CMake packages are found
# here. A folder asks for pkg-config modules with tuvo_pkg_modules(module...),
# which makes the target PkgConfig::tuvo_<module> of each module no folder
# asked for yet (the module's name with each character other than a letter,
# a digit or an underscore made one), and links those targets. Each call of
# pkg_check_modules runs pkg-config about ten times, and several folders
# need the same modules (cairo, FreeType, pixman...).
find_package(OpenSSL REQUIRED COMPONENTS Crypto SSL GLOBAL)
find_package(LibXml2 REQUIRED GLOBAL)
find_package(ZLIB REQUIRED GLOBAL)
find_package(PNG REQUIRED GLOBAL)
find_package(JPEG REQUIRED GLOBAL)
find_package(GIF REQUIRED GLOBAL)
find_package(CURL REQUIRED GLOBAL)
find_package(PkgConfig REQUIRED)

function(tuvo_pkg_modules)
  foreach(module IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "${module}" id)
    if(NOT TARGET PkgConfig::tuvo_${id})
      pkg_check_modules(tuvo_${id} REQUIRED IMPORTED_TARGET GLOBAL ${module})
    endif()
  endforeach()
endfunction()
