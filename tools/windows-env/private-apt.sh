# Sourced: private_apt DIR SOURCES_FILE_TEXT sets up an apt configuration of the project's own in
# DIR for source packages and exports APT_CONFIG. The machine's sources are binary-only, and
# nothing of /etc/apt or /var/lib/apt is read or written through it: the configuration parts, the
# main file, the preferences, the credentials and the trusted keys all point at an empty folder;
# lists and caches are DIR's own.
private_apt() {
  local dir="$1" sources="$2"
  mkdir -p "$dir/empty" "$dir/sources" "$dir/lists/partial" "$dir/cache/archives/partial"
  printf '%s\n' "$sources" >"$dir/sources/project.sources"
  cat >"$dir/apt.conf" <<CONF
Dir::Etc::Main "$dir/empty/apt.conf";
Dir::Etc::Parts "$dir/empty";
Dir::Etc::SourceList "$dir/empty/sources.list";
Dir::Etc::SourceParts "$dir/sources";
Dir::Etc::Preferences "$dir/empty/preferences";
Dir::Etc::PreferencesParts "$dir/empty";
Dir::Etc::netrc "$dir/empty/auth.conf";
Dir::Etc::netrcparts "$dir/empty";
Dir::Etc::Trusted "$dir/empty/trusted.gpg";
Dir::Etc::TrustedParts "$dir/empty";
Dir::State::Lists "$dir/lists";
Dir::Cache "$dir/cache";
APT::Sandbox::User "$(id -un)";
CONF
  export APT_CONFIG="$dir/apt.conf"
}
