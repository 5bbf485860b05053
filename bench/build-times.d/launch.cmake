# Injected after project() by bench/build-times (CMAKE_PROJECT_INCLUDE): every compile, link and
# custom command of the build runs through the step recorder, which logs its processor time.
set(step ${CMAKE_CURRENT_LIST_DIR}/step)
set_property(GLOBAL PROPERTY RULE_LAUNCH_COMPILE "${step} ${MERGEON_BUILD_STEP_LOG} <OBJECT> --")
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${step} ${MERGEON_BUILD_STEP_LOG} <TARGET> --")
set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM "${step} ${MERGEON_BUILD_STEP_LOG} <OUTPUT> --")
