cmake_minimum_required(VERSION 3.25)
# Script form of the folder check, for the check's own test:
#   cmake -DROOT=<tree> -DLAYERS=<"folder:allowed" lines separated by |> -P check_folder_layers.cmake
include(${CMAKE_CURRENT_LIST_DIR}/folder_layers.cmake)
string(REPLACE "|" ";" _layers "${LAYERS}")
tarvos_check_folder_layers(${ROOT} ${_layers})
