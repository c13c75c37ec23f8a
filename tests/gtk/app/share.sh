#!/usr/bin/env bash
# Sharing a story in the real window (GTK and WebKit in a display), played by `kitewing run --steps`
# against the demo's stand-in services: the first News story goes out as a tweet (its address
# shortened, the user signing in on the microblog's own page typed into through the display server,
# then posting), to the social network (logging in on its page, the preview naming the user, the
# stream dialog published), and by mail (handed to the user's mail program, here a stand-in
# xdg-email that writes down what it was given).
. "$(dirname "$0")/../../cli/common.sh"
kitewing=$1
source=$2
export KITEWING_NETWORK=wifi

require_display

start_demo_server "$source"

mkdir -p "$work/bin"
cat >"$work/bin/xdg-email" <<MAIL
#!/bin/sh
for argument in "\$@"; do printf '%s\n' "\$argument"; done >"$work/mail"
MAIL
chmod +x "$work/bin/xdg-email"
export PATH="$work/bin:$PATH"

# Window points: the first row of the list; the story's action button; the menu's "Share on
# Twitter", "Share on Facebook" and "Send in Email"; the share screen's left toolbar button
# (sign in) and its send button; the fields and the accept button of each service's page.
cat >"$work/steps" <<'STEPS'
wait 4000
tap 160 111
wait 2500
tap 296 42
wait 1500
shot menu
tap 160 237
wait 3000
shot tweet
tap 60 42
wait 3000
tap 160 288
wait 500
type ada
wait 300
tap 160 350
wait 500
type demo
wait 300
tap 160 402
wait 4000
shot signed-in
tap 204 42
wait 3000
tap 296 42
wait 1500
tap 160 281
wait 3000
tap 160 251
wait 500
type grace
wait 300
tap 160 315
wait 500
type demo
wait 300
tap 160 367
wait 4000
shot preview
tap 185 42
wait 3000
shot dialog
tap 160 357
wait 3000
tap 296 42
wait 1500
tap 160 333
wait 2500
shot after
STEPS
"$kitewing" run "$work/demo" --data-dir "$work/data" --steps "$work/steps" --out "$work/window" >"$work/out" 2>"$work/err"
code=$?
[ $code = 0 ] || fail "run --steps: exit status $code: $(cat "$work/err")"

# The story's address went to the shortener as one query value, and the tweet carries the short
# address; it was posted by the user who signed in, with a request the service found signed.
grep -q "GET /bitly/shorten?version=2.0.1&longUrl=http%3A%2F%2F127.0.0.1%3A$port%2Farticles%2Fbridge.html" "$work/server.log" \
  || fail "the story's address was not sent to the shortener"
curl -s "http://127.0.0.1:$port/share/posts" >"$work/posts" || fail "no list of posts from the demo server"
python3 - "$work/posts" "$port" <<'CHECK' || fail "the posts that arrived are not the ones shared: $(cat "$work/posts")"
import json, sys
posts = json.load(open(sys.argv[1]))
port = sys.argv[2]
tweets = [p for p in posts if p["service"] == "twitter"]
walls = [p for p in posts if p["service"] == "facebook"]
assert len(tweets) == 1 and len(walls) == 1, posts
tweet = tweets[0]
assert tweet["user"] == "ada", tweet
assert tweet["text"].startswith("Council approves new bridge & cycle lanes: http://127.0.0.1:%s/bitly/s/" % port), tweet
wall = walls[0]
assert wall["user"] == "grace", wall
attachment = wall["attachment"]
assert list(attachment) == ["name", "href", "description", "media"], attachment
assert attachment["name"] == "Council approves new bridge & cycle lanes", attachment
assert attachment["href"] == "http://127.0.0.1:%s/articles/bridge.html" % port, attachment
assert attachment["media"][0]["src"] == "http://127.0.0.1:%s/images/bridge-large.png" % port, attachment
CHECK

# The preview named the user from the service's answer to the signed user query.
grep -q "POST /facebook/restserver.php" "$work/server.log" || fail "the share screen did not ask the social network for the user's name"

# The mail program was given the story's title as the subject and the body as text, its link
# written out.
[ -f "$work/mail" ] || fail "Send in Email did not reach the mail program"
python3 - "$work/mail" "$port" <<'CHECK' || fail "the mail program was not given the story: $(cat "$work/mail")"
import sys
arguments = open(sys.argv[1]).read().split("\n")
port = sys.argv[2]
subject = arguments[arguments.index("--subject") + 1]
assert subject == "Council approves new bridge & cycle lanes", subject
body = "\n".join(arguments[arguments.index("--body") + 1:])
assert "I thought you would find this interesting:" in body, body
assert "http://127.0.0.1:%s/articles/bridge.html" % port in body, body
assert "Shared from Kitewing Demo" in body, body
CHECK
# KITEWING_KEEP=DIR keeps the pictures and logs of a failed run there.
[ $status = 0 ] || [ -z "${KITEWING_KEEP:-}" ] || cp -r "$work" "$KITEWING_KEEP"
exit $status
