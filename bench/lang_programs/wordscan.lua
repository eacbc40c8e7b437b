-- Scanning a text character by character: a generated text of words, numbers and punctuation is
-- read in several passes, counting words, vowels, digits, numbers and sentences and finding the
-- longest word.
local seed = 2024

local function random(n)
  seed = (seed * 16807) % 2147483647
  return seed % n
end

local function generate(words)
  local alphabet = "abcdefghijklmnopqrstuvwxyz"
  local parts = {}
  for _ = 1, words do
    if random(10) == 0 then
      for _ = 1, 1 + random(4) do
        local d = random(10)
        parts[#parts + 1] = string.sub("0123456789", d + 1, d + 1)
      end
    else
      for _ = 1, 1 + random(9) do
        local l = random(26)
        parts[#parts + 1] = string.sub(alphabet, l + 1, l + 1)
      end
    end
    local mark = random(20)
    if mark == 0 then parts[#parts + 1] = "."
    elseif mark == 1 then parts[#parts + 1] = "," end
    parts[#parts + 1] = " "
  end
  return table.concat(parts)
end

local function isVowel(c)
  return c == "a" or c == "e" or c == "i" or c == "o" or c == "u"
end

local function scan(text)
  local words, numbers, vowels, digits, sentences, longest = 0, 0, 0, 0, 0, 0
  local run = 0
  local inNumber = false
  for i = 1, #text do
    local c = string.sub(text, i, i)
    local code = string.byte(c)
    if code >= 97 and code <= 122 then
      if run == 0 then words = words + 1 end
      run = run + 1
      if isVowel(c) then vowels = vowels + 1 end
    elseif code >= 48 and code <= 57 then
      if not inNumber then numbers = numbers + 1 end
      inNumber = true
      digits = digits + 1
    else
      if run > longest then longest = run end
      run = 0
      inNumber = false
      if c == "." then sentences = sentences + 1 end
    end
  end
  return words .. " words, " .. numbers .. " numbers, " .. vowels .. " vowels, " .. digits .. " digits, "
    .. sentences .. " sentences, longest word " .. longest
end

local function run(words, passes)
  local text = generate(words)
  print(#text .. " characters")
  local summary = ""
  for _ = 1, passes do summary = scan(text) end
  print(summary)
end

run(60000, 10)
