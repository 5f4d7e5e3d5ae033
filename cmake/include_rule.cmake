# The include rule of one target, run by the build before the target's files
# compile (cmake -P, from quorla_sees in the top CMakeLists.txt): every
# include of its files and of the project's headers they reach, relative ones
# ("../term/keys.h") too, must name a file in a folder the target sees. A fixture folder (pc/testing, session/testing)
# counts only when the target names it. A break fails the build with the rule
# it breaks; without one the stamp file is written, and beside it the list of
# every file read (STAMP.d), so a change to any of them checks again.
#
# -DTARGET=name -DSEEN_FILE=the folders it sees -DFILES_FILE=its files
# -DROOT=the project's source directory -DSTAMP=the file written when sound
cmake_minimum_required(VERSION 3.20)
file(READ ${SEEN_FILE} seen)
file(READ ${FILES_FILE} files)
set(project_folders pc host serial session term app launch tools fuzz bench)
set(broken "")
set(checked "")
while(files)
  list(POP_FRONT files file)
  if(file IN_LIST checked)
    continue()
  endif()
  list(APPEND checked ${file})
  get_filename_component(dir ${file} DIRECTORY)
  file(RELATIVE_PATH shown ${ROOT} ${file})
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${includes})
    string(REGEX MATCH "[\"<][^\">]*[\">]" written "${line}")
    string(REGEX REPLACE "^.(.*).$" "\\1" name "${written}")
    # A quoted include is looked for beside the file first, then in the view;
    # one in <> in the view.
    set(included ${name})
    if(written MATCHES "^\"" AND EXISTS ${dir}/${name})
      get_filename_component(absolute ${dir}/${name} ABSOLUTE)
      file(RELATIVE_PATH included ${ROOT} ${absolute})
    endif()
    string(REGEX MATCH "^[^/]+" top "${included}")
    list(FIND project_folders "${top}" known)
    if(known LESS 0)
      continue()  # the system's, a package's, or outside the project
    endif()
    set(allowed FALSE)
    foreach(folder ${seen})
      if(included MATCHES "^${folder}/")
        set(allowed TRUE)
      endif()
    endforeach()
    if(included MATCHES "^([^/]+(/[^/]+)?/testing)/")
      if(NOT CMAKE_MATCH_1 IN_LIST seen)
        set(allowed FALSE)
      endif()
    endif()
    if(NOT allowed)
      string(REGEX MATCH "^(tools/[^/]+|[^/]+/testing|[^/]+)" reached "${included}")
      string(APPEND broken "\n  ${shown}: #include ${written} reaches into ${reached}/")
    elseif(EXISTS ${ROOT}/${included})
      list(APPEND files ${ROOT}/${included})
    endif()
  endforeach()
endwhile()
if(broken)
  string(REPLACE ";" ", " folders "${seen}")
  message(FATAL_ERROR
    "An include breaks the layering rule:${broken}\n"
    "${TARGET} may include only from ${folders}. Dependencies point one way: "
    "app -> term -> session -> serial -> pc, each layer seeing only those below it; "
    "host/ sees pc/ alone and plugs the host's devices into it; launch/ sees session/ and host/; "
    "a program in tools/ sees the layers it uses; a fixture folder (pc/testing, session/testing) "
    "only the tests that name it. The folders a target sees are the SEES of its folder's "
    "CMakeLists.txt (docs/architecture.md).")
endif()
list(JOIN checked " " read)
file(WRITE ${STAMP}.d "${STAMP}: ${read}\n")
file(WRITE ${STAMP} "")
