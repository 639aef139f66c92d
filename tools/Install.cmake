# The install step: `cmake --install build [--prefix DIR]` lays out the program folder (default
# ~/.local/opt/clipmoth, one folder per user), writes the desktop entry that shows Clipmoth in the
# desktop menu and offers its uninstaller, and lists everything it wrote in Uninstall.txt for the
# uninstaller. Installing again gives the same tree.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local/opt/clipmoth" CACHE PATH "The program folder Clipmoth installs into" FORCE)
endif()

# The programs; the window programs when they are part of this build.
foreach(program clipmoth clipmoth-cli uninstaller Upgrade)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION .)
  endif()
endforeach()
if(TARGET dvddec)
  install(TARGETS dvddec LIBRARY DESTINATION Data)
endif()

# Data files, as the build lays them out in its program folder; those made by parts of the build
# that are not there yet are left out.
install(FILES ${CLIPMOTH_PROGRAM_DIR}/format.dat DESTINATION .)
install(FILES ${CLIPMOTH_PROGRAM_DIR}/Data/oldfilm.dat DESTINATION Data)
install(FILES ${CLIPMOTH_PROGRAM_DIR}/Help.html ${CLIPMOTH_PROGRAM_DIR}/Load.gif ${CLIPMOTH_PROGRAM_DIR}/Complete.wav
  DESTINATION . OPTIONAL)
install(FILES ${PROJECT_SOURCE_DIR}/data/clipmoth.svg DESTINATION .)

# Last, after every file above: the desktop entry and the uninstall manifest.
install(CODE "set(CLIPMOTH_INSTALL_FINISH_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallFinish.cmake)
