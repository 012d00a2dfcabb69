# Runs the real demo game headless, as the launcher would: inside a version's runtime folder,
# with no arguments but --quit-after, and APPDATA pointing at a fresh folder.
# Inputs: GAME (the program), WORK (a scratch folder, emptied first).
file(REMOVE_RECURSE "${WORK}")
set(runtime "${WORK}/library/runtime/1.7.0-demo")
file(MAKE_DIRECTORY "${runtime}" "${WORK}/appdata")
set(ENV{APPDATA} "${WORK}/appdata")

execute_process(COMMAND "${GAME}" --quit-after 300
  WORKING_DIRECTORY "${runtime}"
  RESULT_VARIABLE status
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the game ended with ${status}: ${errors}")
endif()
set(world "${WORK}/appdata/Tessovar/saves/Демо-мир/world.dat")
if(NOT EXISTS "${world}")
  message(FATAL_ERROR "no world at ${world}; stderr: ${errors}")
endif()
file(READ "${world}" content)
if(NOT content STREQUAL "tessovar-demo-world 1\nplays 1\nversion 1.7.0-demo\n")
  message(FATAL_ERROR "unexpected world.dat: ${content}")
endif()

# With no data folder at all the window still opens, says so, and the game ends normally.
unset(ENV{APPDATA})
unset(ENV{XDG_DATA_HOME})
unset(ENV{HOME})
execute_process(COMMAND "${GAME}" --quit-after 300
  WORKING_DIRECTORY "${runtime}"
  RESULT_VARIABLE status
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "without a data folder the game ended with ${status}: ${errors}")
endif()
if(NOT errors MATCHES "Мир не сохранён")
  message(FATAL_ERROR "without a data folder the game did not say the world was not saved: ${errors}")
endif()

file(REMOVE_RECURSE "${WORK}")
