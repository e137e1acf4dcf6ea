# The example programs, as their CMakeLists would name them. Included by this folder's
# CMakeLists (inside the tree, linking the tree's targets) and by installed/CMakeLists.txt (an
# outside project, linking the imported targets of find_package(Kestrelworks)).
# KW_EXAMPLES_SOURCE_DIR names the folder of the sources.
if(TARGET kwvcl)
  set(kw_vcl kwvcl)
  set(kw_widgetkit WidgetKit)
else()
  set(kw_vcl Kestrelworks::vcl)
  set(kw_widgetkit Kestrelworks::WidgetKit)
endif()

# A window with a button and a label, built in code.
add_executable(hello_window ${KW_EXAMPLES_SOURCE_DIR}/hello_window.cpp)
target_link_libraries(hello_window PRIVATE ${kw_vcl})
# The same window from a form file kept beside the program (copied next to it).
add_executable(hello_form ${KW_EXAMPLES_SOURCE_DIR}/hello_form.cpp)
target_link_libraries(hello_form PRIVATE ${kw_widgetkit})
add_custom_command(TARGET hello_form POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KW_EXAMPLES_SOURCE_DIR}/hello_form.dfm $<TARGET_FILE_DIR:hello_form>/)
# An odometer counting on a timer.
add_executable(odometer_timer ${KW_EXAMPLES_SOURCE_DIR}/odometer_timer.cpp)
target_link_libraries(odometer_timer PRIVATE ${kw_widgetkit})
# A media player on a file named on the command line.
add_executable(player ${KW_EXAMPLES_SOURCE_DIR}/player.cpp)
target_link_libraries(player PRIVATE ${kw_widgetkit})
# A COM client of the statistics server.
add_executable(estadistica_cliente ${KW_EXAMPLES_SOURCE_DIR}/estadistica_cliente.cpp)
target_link_libraries(estadistica_cliente PRIVATE ${kw_widgetkit})
if(COMMAND kw_warnings)
  foreach(example IN ITEMS hello_window hello_form odometer_timer player estadistica_cliente)
    kw_warnings(${example})
  endforeach()
endif()
