#!/usr/bin/env bash
# The demo's stand-in share services (scripts/share_service.py under scripts/demo-server), driven
# the way the app's clients drive them: the microblog's OAuth 1.0a dance with a client signed here
# (a wrong signature, a replayed nonce and a second use of a request token refused, the sign-in
# form and its cookie, the 140-character limit), the shortener's XML and its redirect, the social
# network's login, signed method calls and post-to-stream page, and /share/posts at the end.
. "$(dirname "$0")/common.sh"
source=$1
start_demo_server "$source"
base="http://127.0.0.1:$port"

consumer_key=kwdemo7Hq2Lx9Vb4Nc8Rt3
consumer_secret=kwdemoSecret0Qm5Zp1Wd6Yf2Gh8Jk4Ls9Xv3Bn7T
fb_key=3f1c9a7e5b2d4680a1c3e5f7092b4d6e

# expect WHAT EXPECTED ACTUAL
expect() { [ "$2" = "$3" ] || fail "$1: expected [$2], got [$3]"; }
# contains WHAT TEXT PATTERN (a fixed string)
contains() { grep -qF -- "$3" <<<"$2" || fail "$1: no [$3] in: $(head -c 400 <<<"$2")"; }
lacks() { ! grep -qF -- "$3" <<<"$2" || fail "$1: [$3] should not be in: $(head -c 400 <<<"$2")"; }
# header NAME: the header's value in the response headers in $work/headers
header() { tr -d '\r' <"$work/headers" | sed -n "s/^$1: //Ip" | head -n 1; }
# field NAME TEXT: a value of a form-encoded text, decoded
field() { python3 -c 'import sys, urllib.parse; print(dict(urllib.parse.parse_qsl(sys.argv[2])).get(sys.argv[1], ""))' "$1" "$2"; }

# An OAuth 1.0a client of its own: oauth METHOD URL TOKEN TOKEN_SECRET [NAME=VALUE...]. Names
# starting with oauth_ go into the Authorization header, the others into the form body. Prints
# the status, a line break and the body. CONSUMER_SECRET, NONCE and TIMESTAMP override the
# signature's ingredients.
cat >"$work/oauth.py" <<'EOF'
import base64, hashlib, hmac, os, secrets, sys, time, urllib.error, urllib.parse, urllib.request

def enc(text):
    return urllib.parse.quote(text, safe="~")

method, url, token, token_secret = sys.argv[1:5]
oauth = {"oauth_consumer_key": os.environ["CONSUMER_KEY"], "oauth_signature_method": "HMAC-SHA1",
         "oauth_timestamp": os.environ.get("TIMESTAMP") or str(int(time.time())),
         "oauth_nonce": os.environ.get("NONCE") or secrets.token_hex(8), "oauth_version": "1.0"}
if token:
    oauth["oauth_token"] = token
form = []
for item in sys.argv[5:]:
    name, _, value = item.partition("=")
    if name.startswith("oauth_"):
        oauth[name] = value
    else:
        form.append((name, value))
address = urllib.parse.urlsplit(url)
params = list(oauth.items()) + urllib.parse.parse_qsl(address.query) + form
normalised = "&".join(sorted("%s=%s" % (enc(k), enc(v)) for k, v in params))
base = "&".join([method, enc("%s://%s%s" % (address.scheme, address.netloc, address.path)), enc(normalised)])
key = enc(os.environ["CONSUMER_SECRET"]) + "&" + enc(token_secret)
oauth["oauth_signature"] = base64.b64encode(hmac.new(key.encode(), base.encode(), hashlib.sha1).digest()).decode()
authorization = "OAuth " + ", ".join('%s="%s"' % (enc(k), enc(v)) for k, v in oauth.items())
body = urllib.parse.urlencode(form, quote_via=urllib.parse.quote).encode() if method == "POST" else None
request = urllib.request.Request(url, data=body, method=method, headers={"Authorization": authorization})
if body is not None:
    request.add_header("Content-Type", "application/x-www-form-urlencoded")
try:
    with urllib.request.urlopen(request) as answer:
        status, text = answer.status, answer.read()
except urllib.error.HTTPError as error:
    status, text = error.code, error.read()
sys.stdout.write("%d\n%s" % (status, text.decode()))
EOF
oauth() { CONSUMER_KEY=$consumer_key CONSUMER_SECRET=${CONSUMER_SECRET:-$consumer_secret} python3 "$work/oauth.py" "$@"; }
status_of() { head -n 1 <<<"$1"; }
body_of() { tail -n +2 <<<"$1"; }

# --- the microblog ---------------------------------------------------------------------------------
tw="$base/twitter"
callback=kitewing-oauth://twitter

# request_token: signed with the consumer secret alone. Then what is refused, each with its reason.
answer=$(oauth POST "$tw/oauth/request_token" "" "" oauth_callback=$callback)
expect "request token" 200 "$(status_of "$answer")"
request_token=$(field oauth_token "$(body_of "$answer")")
request_secret=$(field oauth_token_secret "$(body_of "$answer")")
expect "callback confirmed" true "$(field oauth_callback_confirmed "$(body_of "$answer")")"
{ [ -n "$request_token" ] && [ -n "$request_secret" ]; } || fail "request token answer: $answer"

now=$(date +%s)
while IFS='|' read -r what variables expected; do
  # shellcheck disable=SC2086 # the variables are words of their own
  answer=$(env CONSUMER_KEY=$consumer_key CONSUMER_SECRET=$consumer_secret $variables \
    python3 "$work/oauth.py" POST "$tw/oauth/request_token" "" "" oauth_callback=$callback)
  answer=$(head -n 2 <<<"$answer" | tr '\n' ' ')
  [[ $answer == "$expected"* ]] || fail "$what: expected [$expected...], got [$answer]"
done <<EOF
wrong consumer secret|CONSUMER_SECRET=not-the-secret|401 invalid signature
wrong consumer key|CONSUMER_KEY=kwdemo7Hq2Lx9Vb4Nc8Rt4|401 unknown consumer key
stale timestamp|TIMESTAMP=$((now - 3600))|401 oauth_timestamp is more than 600 seconds from the server's clock
a nonce's first use|NONCE=once$now TIMESTAMP=$now|200 oauth_token=
a nonce used again|NONCE=once$now TIMESTAMP=$now|401 oauth_nonce already used
EOF
answer=$(curl -s -w '\n%{http_code}' -X POST "$tw/oauth/request_token")
contains "unsigned request" "$answer" "no OAuth Authorization header"

# The sign-in page: a form with the hint, refusing a wrong password; signing in sets a cookie for
# the OAuth path and sends the browser back to the app with a verifier.
page=$(curl -s "$tw/oauth/authorize?oauth_token=$request_token")
for text in 'name="password"' 'password &quot;demo&quot;' '>Authorize app<' '>Deny<' 'max-width:320px'; do
  contains "sign-in page" "$page" "$text"
done
page=$(curl -s -D "$work/headers" -c "$work/jar" -b "$work/jar" --data-urlencode "oauth_token=$request_token" \
  -d username=ada -d password=wrong -d action=authorize "$tw/oauth/authorize")
contains "wrong password" "$page" "Wrong password"
expect "wrong password: no redirect" "" "$(header Location)"
curl -s -D "$work/headers" -c "$work/jar" -b "$work/jar" --data-urlencode "oauth_token=$request_token" \
  --data-urlencode "username=Ada Byron" -d password=demo -d action=authorize "$tw/oauth/authorize" >/dev/null
location=$(header Location)
expect "signed in: back to the app" "$callback?oauth_token=$request_token" "${location%%&*}"
verifier=$(field oauth_verifier "${location#*\?}")
contains "session cookie" "$(header Set-Cookie)" "Path=/twitter/oauth"

# access_token: the request token and the verifier, once.
answer=$(oauth POST "$tw/oauth/access_token" "$request_token" "$request_secret" oauth_verifier=wrong)
expect "wrong verifier" "401 wrong oauth_verifier" "$(tr '\n' ' ' <<<"$answer" | sed 's/ *$//')"
answer=$(oauth POST "$tw/oauth/access_token" "$request_token" "$request_secret" oauth_verifier="$verifier")
expect "access token" 200 "$(status_of "$answer")"
access=$(body_of "$answer")
access_token=$(field oauth_token "$access")
access_secret=$(field oauth_token_secret "$access")
expect "screen name" Ada_Byron "$(field screen_name "$access")"
[ -n "$(field user_id "$access")" ] || fail "no user_id in $access"
answer=$(oauth POST "$tw/oauth/access_token" "$request_token" "$request_secret" oauth_verifier="$verifier")
expect "request token used twice" 401 "$(status_of "$answer")"

# Status updates: the text arrives whole (non-ASCII, "&", "=", "+"); 140 characters pass, 141 do
# not; the access token's secret is part of the signature.
tweet="Bridge reopens: café & bakery = 2+2 http://127.0.0.1:$port/bitly/s/abc"
answer=$(oauth POST "$tw/1/statuses/update.xml" "$access_token" "$access_secret" "status=$tweet")
expect "status update" 200 "$(status_of "$answer")"
contains "status answer" "$answer" "<text>Bridge reopens: café &amp; bakery = 2+2"
contains "status answer" "$answer" "<screen_name>Ada_Byron</screen_name>"
long140=$(printf 'é%.0s' $(seq 140))
answer=$(oauth POST "$tw/1/statuses/update.xml" "$access_token" "$access_secret" "status=$long140")
expect "140 characters" 200 "$(status_of "$answer")"
answer=$(oauth POST "$tw/1/statuses/update.xml" "$access_token" "$access_secret" "status=${long140}x")
expect "141 characters" "403 Status is over 140 characters." "$(tr '\n' ' ' <<<"$answer" | sed 's/ *$//')"
answer=$(oauth POST "$tw/1/statuses/update.xml" "$access_token" "wrong-secret" "status=hello")
expect "wrong token secret" 401 "$(status_of "$answer")"
answer=$(oauth POST "$tw/1/statuses/update.xml" "$request_token" "$request_secret" "status=hello")
expect "request token for an update" "401 unknown access token" "$(tr '\n' ' ' <<<"$answer" | sed 's/ *$//')"

# A second sign-in with the cookie: "Authorize app" without the password; then a denial.
second=$(field oauth_token "$(body_of "$(oauth POST "$tw/oauth/request_token" "" "" oauth_callback=$callback)")")
page=$(curl -s -b "$work/jar" "$tw/oauth/authorize?oauth_token=$second")
contains "second sign-in" "$page" "Signed in as <b>Ada Byron</b>"
lacks "second sign-in" "$page" 'name="password"'
curl -s -D "$work/headers" -b "$work/jar" -d "oauth_token=$second" -d action=authorize "$tw/oauth/authorize" >/dev/null
contains "second sign-in: verifier" "$(header Location)" "oauth_verifier="
third=$(field oauth_token "$(body_of "$(oauth POST "$tw/oauth/request_token" "" "" oauth_callback=$callback)")")
curl -s -D "$work/headers" -b "$work/jar" -d "oauth_token=$third" -d action=deny "$tw/oauth/authorize" >/dev/null
expect "denied" "$callback?denied=$third" "$(header Location)"

# --- the link shortener ----------------------------------------------------------------------------
long="http://127.0.0.1:$port/articles/bridge.html?a=1&b=x=y#top ünï"
shorten() { curl -s -G "$base/bitly/shorten" -d version=2.0.1 --data-urlencode "longUrl=$long" -d login=kwdemo -d "apiKey=$1" -d format=xml; }
read_xml() { python3 -c '
import sys, xml.etree.ElementTree as tree
root = tree.fromstring(sys.stdin.buffer.read())
print("|".join([root.tag, root.findtext("errorCode"), root.findtext("statusCode"),
                root.findtext("results/nodeKeyVal/shortUrl") or "-", root.findtext("results/nodeKeyVal/nodeKey") or "-"]))'; }
IFS='|' read -r tag code state short node < <(shorten R_0123456789abcdef0123456789abcdef | read_xml)
expect "bitly answer" "bitly 0 OK" "$tag $code $state"
expect "bitly node key" "$long" "$node"
case $short in "$base/bitly/s/"?*) ;; *) fail "bitly short address: $short" ;; esac
curl -s -o /dev/null -D "$work/headers" "$short"
expect "short link redirect" "${long%% *}%20%C3%BCn%C3%AF" "$(header Location)"
IFS='|' read -r tag code state short node < <(shorten R_ffffffffffffffffffffffffffffffff | read_xml)
expect "bitly wrong key" "bitly 203 ERROR -" "$tag $code $state $short"

# --- the social network ----------------------------------------------------------------------------
fb="$base/facebook"
page=$(curl -s "$fb/login.php?api_key=$fb_key&v=1.0&fbconnect=1&connect_display=touch&next=fbconnect://success&cancel_url=fbconnect://cancel")
contains "login page" "$page" 'name="password"'
contains "login page" "$page" 'href="fbconnect://cancel">Cancel<'
expect "login page, wrong key" 401 "$(curl -s -o /dev/null -w '%{http_code}' "$fb/login.php?api_key=nope")"
curl -s -D "$work/headers" -c "$work/fbjar" -d "api_key=$fb_key" -d next=fbconnect://success -d username=grace -d password=demo \
  "$fb/login.php" >/dev/null
location=$(header Location)
contains "login cookie" "$(header Set-Cookie)" "Path=/facebook;"
IFS='|' read -r session_key uid secret expires < <(python3 -c '
import json, sys, urllib.parse
where, _, query = sys.argv[1].partition("?")
assert where == "fbconnect://success", where
s = json.loads(dict(urllib.parse.parse_qsl(query))["session"])
print("|".join(str(s[k]) for k in ("session_key", "uid", "secret", "expires")))' "$location") || fail "login: $location"
expect "session never expires" 0 "$expires"

# restserver.php: sig = md5 of the fields sorted by name as name=value, then the session secret.
call() { # SECRET NAME=VALUE...: posts the fields with their sig
  local secret=$1
  shift
  local sig
  sig=$(python3 -c '
import hashlib, sys
fields = dict(item.split("=", 1) for item in sys.argv[2:])
print(hashlib.md5(("".join(k + "=" + fields[k] for k in sorted(fields)) + sys.argv[1]).encode()).hexdigest())' "$secret" "$@")
  local item fields=()
  for item in "$@"; do fields+=(--data-urlencode "$item"); done
  curl -s "${fields[@]}" --data-urlencode "sig=$sig" "$fb/restserver.php"
}
query="SELECT first_name FROM user WHERE uid = $uid"
common=("api_key=$fb_key" v=1.0 format=JSON "session_key=$session_key" ss=1 name=user_query)
while IFS='|' read -r what secret method q expected; do
  args=("${common[@]}" "method=$method" "call_id=$RANDOM")
  [ -n "$q" ] && args+=("query=$q")
  answer=$(call "$secret" "${args[@]}" | python3 -c '
import json, sys
a = json.load(sys.stdin)
print(a["error_code"] if isinstance(a, dict) else json.dumps(a))')
  expect "restserver: $what" "$expected" "$answer"
done <<EOF
user query|$secret|facebook.fql.query|$query|[{"first_name": "Grace"}]
wrong secret|$secret-not|facebook.fql.query|$query|104
unknown method|$secret|users.getInfo||3
other query|$secret|facebook.fql.query|SELECT name FROM page|601
EOF

# The post-to-stream page shows the attachment as a card, its texts escaped; Publish records the
# post and ends at fbconnect://success?post_id=, Skip at fbconnect://cancel.
attachment='{"name":"Bridge \"reopens\" <b>today</b>","href":"http://127.0.0.1/articles/bridge.html","description":"Traffic <i>&</i> trade return.","media":[{"type":"image","src":"http://127.0.0.1/images/bridge.png","href":"http://127.0.0.1/articles/bridge.html"}]}'
feed=(--data-urlencode "api_key=$fb_key" --data-urlencode "session_key=$session_key" --data-urlencode "attachment=$attachment"
  --data-urlencode "message=Worth a read" -d next=fbconnect://success -d cancel_url=fbconnect://cancel)
page=$(curl -s -G "${feed[@]}" -d display=touch "$fb/connect/prompt_feed.php")
for text in '<div class="name"><a href="http://127.0.0.1/articles/bridge.html">Bridge &quot;reopens&quot; &lt;b&gt;today&lt;/b&gt;</a>' \
  '<div class="description">Traffic &lt;i&gt;&amp;&lt;/i&gt; trade return.</div>' \
  'src="http://127.0.0.1/images/bridge.png"' '>Worth a read</textarea>' '>Publish<' '>Skip<'; do
  contains "feed page" "$page" "$text"
done
lacks "feed page" "$page" "<b>today"
lacks "feed page" "$page" "<i>"
expect "feed page, bad session" 401 "$(curl -s -o /dev/null -w '%{http_code}' -G "$fb/connect/prompt_feed.php" -d "api_key=$fb_key" -d session_key=fb-00-00)"
curl -s -D "$work/headers" "${feed[@]}" -d action=skip "$fb/connect/prompt_feed.php" >/dev/null
expect "skip" fbconnect://cancel "$(header Location)"
curl -s -D "$work/headers" "${feed[@]}" -d action=publish "$fb/connect/prompt_feed.php" >/dev/null
case $(header Location) in fbconnect://success\?post_id=?*) ;; *) fail "publish: $(header Location)" ;; esac

# --- what arrived -----------------------------------------------------------------------------------
posts=$(curl -s "$base/share/posts" | python3 -c '
import json, sys
for p in json.load(sys.stdin):
    print(p["service"], p["user"], p.get("text") or (p["message"] + " / " + p["attachment"]["name"]))')
expect "posts" "twitter Ada_Byron $tweet
twitter Ada_Byron $long140
facebook grace Worth a read / Bridge \"reopens\" <b>today</b>" "$posts"

exit $status
