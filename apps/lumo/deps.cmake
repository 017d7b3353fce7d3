# The desktop reader needs SDL2 (and CLI11 for its command line); without them it is not built.
if(SDL2_FOUND AND CLI11_FOUND)
  set(LUMO_APP_DEPS lumo_program lumo_host_sdl lumo_session)
else()
  set(LUMO_APP_SKIP ON)
endif()
