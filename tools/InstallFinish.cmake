# Runs at the end of `cmake --install`: writes the desktop entry (the program's entry in the
# desktop menu, with the uninstaller as an action) and Uninstall.txt, the manifest the uninstaller
# reads: the header line, every file this install wrote (and the settings file the program writes
# beside itself), then the folders, deepest first, the program folder last as "<SDIR>" (the
# uninstaller climbs no higher than it).
set(prefix "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/+$" "" prefix "${prefix}")
set(destdir "$ENV{DESTDIR}")

if(DEFINED ENV{XDG_DATA_HOME} AND NOT "$ENV{XDG_DATA_HOME}" STREQUAL "")
  set(data_home "$ENV{XDG_DATA_HOME}")
else()
  set(data_home "$ENV{HOME}/.local/share")
endif()
set(desktop_file "${data_home}/applications/clipmoth.desktop")
# The uninstaller removes the entry's folder (when empty) only if an install of ours made it: this
# one, or an earlier one whose manifest says so.
set(made_desktop_folder FALSE)
if(NOT EXISTS "${destdir}${data_home}/applications")
  set(made_desktop_folder TRUE)
elseif(EXISTS "${destdir}${prefix}/Uninstall.txt")
  file(STRINGS "${destdir}${prefix}/Uninstall.txt" earlier)
  list(FIND earlier "<DIR>${data_home}/applications" at)
  if(NOT at EQUAL -1)
    set(made_desktop_folder TRUE)
  endif()
endif()

# A path as one argument of a desktop entry's Exec key.
function(exec_argument path out)
  string(REPLACE "\\" "\\\\\\\\" path "${path}")
  foreach(c "\"" "`" "$")
    string(REPLACE "${c}" "\\\\${c}" path "${path}")
  endforeach()
  string(REPLACE "%" "%%" path "${path}")
  set(${out} "\"${path}\"" PARENT_SCOPE)
endfunction()
exec_argument("${prefix}/clipmoth" exec_program)
exec_argument("${prefix}/uninstaller" exec_uninstaller)
file(WRITE "${destdir}${desktop_file}"
"[Desktop Entry]
Type=Application
Name=Clipmoth
GenericName=Video Converter
Comment=Convert videos and DVD titles for phones
Exec=${exec_program} %F
Path=${prefix}
Icon=${prefix}/clipmoth.svg
Terminal=false
Categories=AudioVideo;Video;AudioVideoEditing;
MimeType=video/mp4;video/x-matroska;video/x-msvideo;video/quicktime;video/mpeg;video/x-ms-wmv;video/x-flv;video/webm;video/3gpp;video/mp2t;video/ogg;video/x-ms-asf;application/vnd.rn-realmedia;
Keywords=convert;video;phone;mobile;dvd;mp4;
StartupWMClass=clipmoth
Actions=Uninstall;

[Desktop Action Uninstall]
Name=Uninstall Clipmoth
Exec=${exec_uninstaller}
")
message(STATUS "Desktop entry: ${destdir}${desktop_file}")

# The files of the program folder, as installed (without DESTDIR), and the folders holding them.
set(files "")
set(folders "")
foreach(installed IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  if(NOT destdir STREQUAL "")
    string(REPLACE "${destdir}" "" installed "${installed}")
  endif()
  string(REPLACE "/./" "/" installed "${installed}")
  string(FIND "${installed}" "${prefix}/" at)
  if(NOT at EQUAL 0)
    continue()
  endif()
  list(APPEND files "${installed}")
  get_filename_component(folder "${installed}" DIRECTORY)
  while(NOT folder STREQUAL prefix)
    list(APPEND folders "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
list(APPEND files "${prefix}/Uninstall.txt")
# The settings file is the program's, written beside it on first use; it goes with the program.
list(APPEND files "${prefix}/Se001.ini")
list(REMOVE_DUPLICATES files)
list(SORT files)
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING) # a folder after every folder inside it

set(manifest "Clipmoth Uninstall\n${desktop_file}\n")
foreach(f IN LISTS files)
  string(APPEND manifest "${f}\n")
endforeach()
foreach(d IN LISTS folders)
  string(APPEND manifest "<DIR>${d}\n")
endforeach()
if(made_desktop_folder)
  string(APPEND manifest "<DIR>${data_home}/applications\n")
endif()
string(APPEND manifest "<SDIR>${prefix}\n")
file(WRITE "${destdir}${prefix}/Uninstall.txt" "${manifest}")
message(STATUS "Uninstall manifest: ${destdir}${prefix}/Uninstall.txt")
