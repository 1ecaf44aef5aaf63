#!/usr/bin/env bash
# Puts the seven fonts the window embeds into .deps/fonts under the names the build expects.
# Packages from the npm registry are pinned by version and checked by SHA-256 before use.
#
#   D-DIN.otf, D-DIN-Bold.otf   Barlow Semi Condensed Regular and Bold (TrueType, OFL-1.1)
#   D-DINExp.otf                Barlow Regular, the wider cut (TrueType, OFL-1.1)
#   JetBrainsMono-*.ttf         Debian's fonts-jetbrains-mono (OFL-1.1)
#   IBMPlexSansJP-*.ttf         IBM Plex Sans JP from its woff2 files (OFL-1.1)
set -euo pipefail
cd "$(dirname "$0")/.."

fonts=.deps/fonts
downloads=.deps/downloads
mkdir -p "$fonts/licences" "$downloads"

# name, URL, SHA-256
fetch() {
    local file="$downloads/$1"
    if [ ! -f "$file" ] || ! echo "$3  $file" | sha256sum --check --status; then
        curl --fail --silent --show-error --location --retry 3 --output "$file.part" "$2"
        echo "$3  $file.part" | sha256sum --check --status \
            || { echo "fetch-fonts: $1 does not have the expected SHA-256" >&2; rm -f "$file.part"; exit 1; }
        mv "$file.part" "$file"
    fi
}

# tarball, member, destination
extract() {
    tar --extract --gzip --file "$downloads/$1" --to-stdout "$2" > "$3.part"
    mv "$3.part" "$3"
}

want() { [ ! -s "$fonts/$1" ]; }

if want D-DIN.otf || want D-DIN-Bold.otf; then
    fetch barlow-semi-condensed-0.4.1.tgz \
        https://registry.npmjs.org/@expo-google-fonts/barlow-semi-condensed/-/barlow-semi-condensed-0.4.1.tgz \
        aa7c4efe8f43d34a907e6efedd1e09548934e63bb4b54e898eb6492a5398fce0
    extract barlow-semi-condensed-0.4.1.tgz package/400Regular/BarlowSemiCondensed_400Regular.ttf "$fonts/D-DIN.otf"
    extract barlow-semi-condensed-0.4.1.tgz package/700Bold/BarlowSemiCondensed_700Bold.ttf "$fonts/D-DIN-Bold.otf"
    extract barlow-semi-condensed-0.4.1.tgz package/LICENSE_FONT "$fonts/licences/BarlowSemiCondensed-OFL.txt"
fi

if want D-DINExp.otf; then
    fetch barlow-0.4.1.tgz https://registry.npmjs.org/@expo-google-fonts/barlow/-/barlow-0.4.1.tgz \
        af51f5b0620c217a9d0da50fdf93f394c2b7843b6cfedd55b6ceecb281c47aff
    extract barlow-0.4.1.tgz package/400Regular/Barlow_400Regular.ttf "$fonts/D-DINExp.otf"
    extract barlow-0.4.1.tgz package/LICENSE_FONT "$fonts/licences/Barlow-OFL.txt"
fi

if want IBMPlexSansJP-Regular.ttf || want IBMPlexSansJP-Bold.ttf; then
    fetch plex-sans-jp-3.0.0.tgz https://registry.npmjs.org/@ibm/plex-sans-jp/-/plex-sans-jp-3.0.0.tgz \
        051484321fcffecc69c3d608b739c5fe0f558b0fd1de7958d96ca360d161de7f
    for weight in Regular Bold; do
        extract plex-sans-jp-3.0.0.tgz "package/fonts/complete/woff2/hinted/IBMPlexSansJP-$weight.woff2" \
            "$downloads/IBMPlexSansJP-$weight.woff2"
        woff2_decompress "$downloads/IBMPlexSansJP-$weight.woff2"
        mv "$downloads/IBMPlexSansJP-$weight.ttf" "$fonts/IBMPlexSansJP-$weight.ttf"
    done
    extract plex-sans-jp-3.0.0.tgz package/LICENSE.txt "$fonts/licences/IBMPlexSansJP-OFL.txt"
fi

for weight in Regular Bold; do
    cp /usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-$weight.ttf "$fonts/"
done
cp /usr/share/doc/fonts-jetbrains-mono/copyright "$fonts/licences/JetBrainsMono-copyright.txt"

