# Runs the program's own golden-path self-test headless and checks its outcome: exit status 0,
# the report announced on standard output, and all nine steps passed in order. Everything the
# run writes (its temporary folder, settings suite and report) stays under WORK_DIR.
#   cmake -DPROGRAM=<corvane-pro> -DWORK_DIR=<folder> -P GoldenPathSelfTest.cmake
cmake_minimum_required(VERSION 3.25)

foreach(required PROGRAM WORK_DIR)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "${required} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
foreach(folder tmp config data runtime)
  file(MAKE_DIRECTORY "${WORK_DIR}/${folder}")
endforeach()
file(CHMOD "${WORK_DIR}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# No display, no session bus, no tray: the offscreen platform only.
set(ENV{QT_QPA_PLATFORM} offscreen)
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
unset(ENV{DBUS_SESSION_BUS_ADDRESS})
unset(ENV{CORVANE_TEST_MODE})
set(ENV{TMPDIR} "${WORK_DIR}/tmp")
set(ENV{XDG_CONFIG_HOME} "${WORK_DIR}/config")
set(ENV{XDG_DATA_HOME} "${WORK_DIR}/data")
set(ENV{XDG_RUNTIME_DIR} "${WORK_DIR}/runtime")

set(report "${WORK_DIR}/report/report.json")
string(TIMESTAMP started "%s")
execute_process(
  COMMAND "${PROGRAM}" --test-mode --exit-when-done --test-report "${report}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  TIMEOUT 110)
string(TIMESTAMP finished "%s")
math(EXPR elapsed "${finished} - ${started}")
message(STATUS "Self-test finished in about ${elapsed} s with status ${status}")

if(NOT status STREQUAL "0")
  message(FATAL_ERROR "Self-test exited with ${status}\n${output}\n${errors}")
endif()
string(FIND "${output}" "\nREPORT: ${report}\n" announced)
if(announced EQUAL -1)
  message(FATAL_ERROR "Standard output does not announce the report:\n${output}")
endif()
if(NOT EXISTS "${report}")
  message(FATAL_ERROR "No report at ${report}")
endif()

file(READ "${report}" json)
string(JSON passed GET "${json}" passed)
if(NOT passed STREQUAL "ON")
  message(FATAL_ERROR "The report says the run failed:\n${json}")
endif()
set(expected launch session-appears status-working status-waiting waiting-notification
  status-done finished-notification summary-written only-two-notifications)
string(JSON count LENGTH "${json}" steps)
list(LENGTH expected wanted)
if(NOT count EQUAL wanted)
  message(FATAL_ERROR "The report has ${count} steps, not ${wanted}:\n${json}")
endif()
set(index 0)
foreach(name IN LISTS expected)
  string(JSON step_name GET "${json}" steps ${index} name)
  string(JSON step_passed GET "${json}" steps ${index} passed)
  string(JSON step_seconds GET "${json}" steps ${index} seconds)
  if(NOT step_name STREQUAL name OR NOT step_passed STREQUAL "ON")
    message(FATAL_ERROR "Step ${index} is ${step_name} (passed: ${step_passed}), not a passed ${name}")
  endif()
  message(STATUS "  ${step_name} passed at ${step_seconds} s")
  math(EXPR index "${index} + 1")
endforeach()
