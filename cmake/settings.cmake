# Values that servers and stored files depend on. They reach the code through "core/build_settings.h".

set(OVRA_FRAME_FLAG "0x5A3C" CACHE STRING "16-bit flag at the start of every frame and datagram")
set(OVRA_FALLBACK_KEY "ovra" CACHE STRING "Scrambling key in use while none is configured")
set(OVRA_PLAYER_LOG_CODE "582931" CACHE STRING "Code that scrambles the lines of the player log")
set(OVRA_NEGATION_MASK "0xFF" CACHE STRING "One-byte mask of ToolsCSAOT::OneByOneNegation")
set(OVRA_PROVISIONED_BYTES "9c1be07a44d3f2186a0e5b7dc3294f61" CACHE STRING "32 hex digits for ToolsCSAOT::GetByte")
set(OVRA_SMTP_HOST "" CACHE STRING "Default SMTP host of ToolsCSAOT::SendMail")

configure_file(${PROJECT_SOURCE_DIR}/src/core/build_settings.h.in ${PROJECT_BINARY_DIR}/include/core/build_settings.h)
