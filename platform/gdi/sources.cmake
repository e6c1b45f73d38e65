target_sources(qzdxf_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/pending.cpp
)
